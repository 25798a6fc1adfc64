#pragma once
// The options dialog as the main window runs it, for callers outside the window (the
// conversion dialog's "Options..." button opens it on config::osConversion).
namespace app {

class TMainForm;

// Runs the options dialog on sheet page (a code of config::OptionsSheet, 0 the remembered one)
// and applies what it gives back; true when it was closed with OK.
bool ShowOptions(TMainForm& form, int page);

} // namespace app
