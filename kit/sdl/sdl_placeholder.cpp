// The SDL2 front end of the kit (window, presentation, audio device, keyboard and joypad).
