// The main window as the screen flow sees it: a few operations that every
// front end (Qt, Windows) carries out on its own controls.
#pragma once

#include <cstdint>
#include <string>

#include "layout.h"

namespace marovane::window {

class FormView {
public:
    virtual ~FormView() = default;

    virtual void SetCaption(const std::u16string& text) = 0;
    // Replaces a label's whole text (plain text; CR LF breaks a line).
    virtual void SetText(ControlId label, const std::u16string& text) = 0;
    virtual void SetEnabled(ControlId button, bool enabled) = 0;
    virtual void SetVisible(ControlId button, bool visible) = 0;
    // The modal name dialog with its prompt, title and preset text; the
    // typed text on OK, an empty text on Cancel.
    virtual std::u16string AskName(std::u16string_view prompt, std::u16string_view title,
                                   const std::u16string& preset) = 0;
    // Draws the window now, before the handler returns.
    virtual void Repaint() = 0;
    // Returns after at least `ms` milliseconds while the window keeps
    // answering its events; 0 or less returns at once. Once the program is
    // ending every hold returns at once.
    virtual void Hold(std::int32_t ms) = 0;
    // Starts or stops the one-second music check (BGM_Check).
    virtual void SetMusicCheck(bool enabled) = 0;
    // Ends the program: the hold in progress returns, later ones return at
    // once, every window closes and the event loop ends with status 0.
    virtual void End() = 0;
};

}  // namespace marovane::window
