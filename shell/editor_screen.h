// The battlefield editor as the shell sees it.  The editor is not a dialog:
// like a battle it runs in the main frame and the view (application states
// 11 to 13), and the frame, the renderer, the view and the keys hand it
// their part through this interface.  The front end implements it and
// installs it at start-up (InstallEditorScreen); a question before that
// stops the program with a message, since only a wiring fault can ask it.
#pragma once

#include "shell/game_view.h"

class EditorScreen {
public:
    virtual ~EditorScreen() = default;

    // The frame's panel refresh (every 200 ms and after a key).
    virtual void DrawPanel() = 0;
    // The renderer, every frame: the brush outline under the pointer
    // (screen pixels), drawn into the locked back buffer.
    virtual void PaintTerrainAt(int x, int y) = 0;
    // Back to the main panel (key Escape).
    virtual void ResetButtons() = 0;
    // The leave command (the panel's exit, key Q).
    virtual void Exit() = 0;
    // Something changed the battlefield (the view's delete key).
    virtual void MarkChanged() = 0;
    // A mouse message of the view at a screen point (kMouse* flags).
    virtual void OnMouse(MouseMessage message, unsigned flags, int x, int y) = 0;
    // 0 main panel, 1 terrain panel, 2 unit panel.
    virtual int Mode() const = 0;
};

// Installs the editor (null removes it).
void InstallEditorScreen(EditorScreen* editor);
// The installed editor; stops the program when there is none.
EditorScreen& TheEditorScreen();
