#pragma once
// What the sprite tests share.
