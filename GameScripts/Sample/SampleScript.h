#pragma once
// The sample game's script, Sample.SampleScript of "Assembly-CSharp.dll": a behaviour that logs its
// Awake, Start and each Update, and the focus and pause messages it receives, and whose second Update
// loads the scene "Second", keeping its own object and the scene's "Crate", "Ground" and "Speaker"
// (the crate lands and the tone plays on after the switch); its Start spawns a
// child with a second script, Sample.Spinner, that turns each Update, and destroys it again from a
// coroutine; and Sample.CrateScript, which logs "Crate: OnCollisionEnter" when its body lands, then
// what it landed on. The sample script's score event (a Sample.ScoreEvent, VeltoEvent<int>) holds
// the scene's persistent call to OnScore with the fixed argument 7; Start adds a run-time listener
// that logs the raised score, and the first Update raises the event with 1. With the environment
// variable VELTO_SAMPLE_WEB_URL set to a server's base URL, Start also runs a coroutine that sends a
// GET, a form POST, a GET of a missing page and a stalled GET it aborts, logging each outcome, then
// "SampleScript: web done".

// Compiles the game's assembly in (before or after the managed runtime starts).
void RegisterSampleScripts();
