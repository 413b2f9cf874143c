/*
 * Keeps one borrowed pointer to the installed editor, never deleting it; asking for the editor
 * while none is installed aborts the program.
 */
#include "shell/editor_screen.h"

#include <cstdio>
#include <cstdlib>

namespace {
EditorScreen* g_editorScreen = nullptr;
}  // namespace

void InstallEditorScreen(EditorScreen* editor) { g_editorScreen = editor; }

EditorScreen& TheEditorScreen()
{
    if (!g_editorScreen) {
        std::fprintf(stderr, "shell: the battlefield editor was never installed (InstallEditorScreen)\n");
        std::abort();
    }
    return *g_editorScreen;
}
