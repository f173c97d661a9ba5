#pragma once
// The texts a tool's reads are shown with, in the read log and the camera panel's grid:
// the decoder kind of the tool and the letter of a graded result.
#include <QString>

class CTool;

// The kind text of a tool's read lines (string list 40007).
QString ToolKindText(const CTool& tool);
// A grade's letter: A for 4 down to F for 0, '-' for any other grade.
char GradeLetter(int grade);
