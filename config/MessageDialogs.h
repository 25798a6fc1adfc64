#pragma once
// Start-up of the message table for the windows: the defaults, and texts 1 to 17 handed to the
// message dialogs, which keep their copy.
namespace config {

// Assigns the default texts and gives texts 1 to 17 to the message dialogs; once, at start-up.
void LoadDefaultMessages();

} // namespace config
