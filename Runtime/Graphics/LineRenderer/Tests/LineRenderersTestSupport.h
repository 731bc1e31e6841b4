#pragma once
// What the line and trail renderer tests share.
