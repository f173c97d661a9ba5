#pragma once
// Runs the whole program: builds the application object, runs start-up, the event
// loop and shut-down. Returns the process exit code.
int ZentrovaMain(int argc, char** argv);
