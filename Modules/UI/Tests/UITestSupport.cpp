#include "Modules/UI/Tests/UITestSupport.h"
