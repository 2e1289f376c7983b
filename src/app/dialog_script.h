// Answering a whole-program run's dialogs: with VRAX2_DIALOG_BUTTONS set to
// button labels separated by ';', every modal dialog the program runs takes
// the next label's button, as a person pressing it would, with a log line;
// once the labels are used up, or where a label names no enabled button of
// its dialog (logged), the dialog takes its default answer as a headless
// run's does. VRAX2_OPEN_PROGRAM names the program that opens documents and
// web pages in place of the desktop's opener.
#pragma once

// Reads both variables; before the first dialog.
void dialogscript_Install();
