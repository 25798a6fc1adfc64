#pragma once
// The File menu's wallpaper commands of the main window.
namespace app {

class TMainForm;

// Connects "Set As &Wallpaper" (Tile, Center, Stretch Fit, Position...) and "&Remove Wallpaper".
void ConnectWallpaperCommands(TMainForm& form);

} // namespace app
