#pragma once
// What the canvas tests share.
