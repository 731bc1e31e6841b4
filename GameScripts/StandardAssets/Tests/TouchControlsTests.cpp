// The on-screen touch controls (placeholder while the controls' tests are written).
#include "GameScripts/StandardAssets/Tests/StandardAssetsTestSupport.h"
