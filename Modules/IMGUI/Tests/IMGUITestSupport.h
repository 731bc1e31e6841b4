#pragma once
// What the GUI module's tests share: the lines the managed log wrote during the running test
// ("<log type> <text>", emptied after every test).
#include <string>
#include <vector>

std::vector<std::string>& IMGUITestLoggedLines();
