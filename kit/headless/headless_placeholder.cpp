// The headless front end of the kit (virtual clock, scripted input, framebuffer access).
