#pragma once
// What the text tests share.
