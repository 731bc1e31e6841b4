#pragma once
// What the application controller asks of the full-screen movie players.

// Whether a movie player (either kind) exists, from its construction to its finish.
bool VeltoIsMoviePlaying();
// The current player view controller's movie resumes when it stopped (nothing without one).
void VeltoMovieTryResume();
