// The web front end's windows: each operation is one call of the page.
#include "web_window.h"

#include <emscripten.h>

#include <cmath>
#include <cstdlib>

#include "window/layout.h"
#include "window/narration.h"

namespace marovane::web {
namespace {

// The page's side of the window. Texts go over as UTF-16 (pointer and
// length), exactly as the game holds them.
EM_JS(void, js_add_control, (int ctl, int index, int button, const char16_t* name, int nameLength,
                             const char16_t* caption, int captionLength, int left, int top, int width,
                             int height, int pixels, int bold, int italic, int centre, int border), {
    MarovanePage.addControl({
        ctl: ctl, index: index, button: !!button,
        name: String.fromCharCode.apply(null, HEAPU16.subarray(name >> 1, (name >> 1) + nameLength)),
        caption: String.fromCharCode.apply(null, HEAPU16.subarray(caption >> 1, (caption >> 1) + captionLength)),
        left: left, top: top, width: width, height: height,
        pixels: pixels, bold: !!bold, italic: !!italic, centre: !!centre, border: !!border
    });
});
EM_JS(void, js_set_caption, (const char16_t* text, int length), {
    MarovanePage.setCaption(String.fromCharCode.apply(null, HEAPU16.subarray(text >> 1, (text >> 1) + length)));
});
EM_JS(void, js_set_text, (int ctl, int index, const char16_t* text, int length), {
    MarovanePage.setText(ctl, index, String.fromCharCode.apply(null, HEAPU16.subarray(text >> 1, (text >> 1) + length)));
});
EM_JS(void, js_set_enabled, (int ctl, int index, int enabled), { MarovanePage.setEnabled(ctl, index, !!enabled); });
EM_JS(void, js_set_visible, (int ctl, int index, int visible), { MarovanePage.setVisible(ctl, index, !!visible); });
EM_JS(void, js_set_focus, (int ctl, int index), { MarovanePage.setFocus(ctl, index); });
EM_JS(void, js_announce, (const char16_t* text, int length), {
    MarovanePage.announce(String.fromCharCode.apply(null, HEAPU16.subarray(text >> 1, (text >> 1) + length)));
});
EM_JS(void, js_show_main, (), {
    MarovanePage.showMain();
    if (typeof MarovaneContest !== "undefined") MarovaneContest.show();
});
// A performer's name, for the strength panel under the sheet.
EM_JS(void, js_contest_name, (int index, const char16_t* text, int length), {
    if (typeof MarovaneContest !== "undefined") {
        MarovaneContest.setName(index, String.fromCharCode.apply(null, HEAPU16.subarray(text >> 1, (text >> 1) + length)));
    }
});
// A start-up window: 0 the maker's splash, 1 the title with its credit line.
EM_JS(void, js_show_start, (int which, const char16_t* title, int titleLength, int width, int height,
                            const char16_t* credit, int creditLength, int creditLeft, int creditTop,
                            int creditWidth, int creditHeight, int creditPixels), {
    MarovanePage.showStart(which, {
        title: String.fromCharCode.apply(null, HEAPU16.subarray(title >> 1, (title >> 1) + titleLength)),
        width: width, height: height,
        credit: String.fromCharCode.apply(null, HEAPU16.subarray(credit >> 1, (credit >> 1) + creditLength)),
        creditLeft: creditLeft, creditTop: creditTop, creditWidth: creditWidth, creditHeight: creditHeight,
        creditPixels: creditPixels
    });
});
// The name box: resolves with the typed text on OK, "" on Cancel, handed
// back as a NUL-terminated UTF-16 text the caller frees.
EM_ASYNC_JS(char16_t*, js_ask_name, (const char16_t* prompt, int promptLength, const char16_t* title,
                                     int titleLength, const char16_t* preset, int presetLength), {
    var text = function(p, n) { return String.fromCharCode.apply(null, HEAPU16.subarray(p >> 1, (p >> 1) + n)); };
    var answer = await MarovanePage.askName(text(prompt, promptLength), text(title, titleLength),
                                            text(preset, presetLength));
    var out = _malloc(2 * (answer.length + 1));
    for (var i = 0; i < answer.length; ++i) HEAPU16[(out >> 1) + i] = answer.charCodeAt(i);
    HEAPU16[(out >> 1) + answer.length] = 0;
    return out;
});

// A battle's hold, at the pace the player chose under the form (the page's
// MarovanePace): the game's own, four times faster, or none at all.
EM_ASYNC_JS(void, js_battle_hold, (int ms), {
    if (typeof MarovanePace !== "undefined") {
        await MarovanePace.hold(ms);
    } else {
        var end = performance.now() + ms;
        while (performance.now() < end) {
            await new Promise(function(resolve) { setTimeout(resolve, Math.ceil(end - performance.now())); });
        }
    }
});
// Is the choice 結果へ, straight to the result?
EM_JS(int, js_skipping, (), { return typeof MarovanePace !== "undefined" && MarovanePace.skipping() ? 1 : 0; });

int Int(std::size_t n) { return static_cast<int>(n); }

}  // namespace

void Hold(int ms) {
    // emscripten_sleep rests on the browser's timers, which may wake a
    // little early: sleep again for whatever is left, so no hold is short.
    const double end = emscripten_get_now() + ms;
    for (double left = ms; left > 0; left = end - emscripten_get_now()) {
        emscripten_sleep(static_cast<unsigned>(std::ceil(left)));
    }
}

WebWindow::WebWindow() {
    for (const window::ControlSpec& design : window::kForm1Controls) {
        const std::string ascii = window::ControlName(design.id);
        const std::u16string name(ascii.begin(), ascii.end());
        const window::Twips& at = design.place;
        js_add_control(static_cast<int>(design.id.ctl), design.id.index, design.button, name.data(), Int(name.size()),
                       design.caption.data(), Int(design.caption.size()), window::Px(at.left), window::Px(at.top),
                       window::Px(at.width), window::Px(at.height), window::FacePixels(design.face.points),
                       design.face.bold, design.face.italic, design.align == window::Align::Centre, design.border);
    }
}

void WebWindow::Show() {
    js_show_main();
    SetFocus(window::kFocusOrder.front());
}

void WebWindow::SetCaption(const std::u16string& text) {
    js_set_caption(text.data(), Int(text.size()));
}

void WebWindow::SetText(window::ControlId label, const std::u16string& text) {
    const bool player = label.index >= 0 && label.index < kPlayers;
    if (label.ctl == window::Ctl::lblPlayerName && player) {
        names_[static_cast<std::size_t>(label.index)] = text;
        js_contest_name(label.index, text.data(), Int(text.size()));
    } else if (label.ctl == window::Ctl::lblShiji && player) {
        rates_[static_cast<std::size_t>(label.index)] = text;
    } else if (label.ctl == window::Ctl::lblJikkyou) {
        box_ = text;
    }
    js_set_text(static_cast<int>(label.ctl), label.index, text.data(), Int(text.size()));
}

void WebWindow::SetEnabled(window::ControlId button, bool enabled) {
    js_set_enabled(static_cast<int>(button.ctl), button.index, enabled);
}

void WebWindow::SetVisible(window::ControlId button, bool visible) {
    js_set_visible(static_cast<int>(button.ctl), button.index, visible);
    if (visible && button.ctl == window::Ctl::cmdBack) {
        if (battle_ && heldBack_) {
            // The battle went straight to its result: what is new on the
            // sheet is the final shares and the commentary box as it ends,
            // read as a fresh sheet would be.
            window::Narration fresh;
            for (const std::u16string& text : {fresh.Rates(names_, rates_), fresh.Box(box_)}) {
                if (!text.empty()) js_announce(text.data(), Int(text.size()));
            }
        }
        battle_ = skipping_ = heldBack_ = false;
        if (onResult) onResult();
    }
}

void WebWindow::SetFocus(window::ControlId button) {
    js_set_focus(static_cast<int>(button.ctl), button.index);
}

std::u16string WebWindow::AskName(std::u16string_view prompt, std::u16string_view title,
                                  const std::u16string& preset) {
    char16_t* answer = js_ask_name(prompt.data(), Int(prompt.size()), title.data(), Int(title.size()), preset.data(),
                                   Int(preset.size()));
    std::u16string text(answer);
    std::free(answer);
    return text;
}

void WebWindow::Announce(const std::u16string& text) {
    // Skipped steps flash by unseen; the live region is spared them too.
    if (skipping_) {
        heldBack_ = true;
        return;
    }
    js_announce(text.data(), Int(text.size()));
}

void WebWindow::BattleBegins() {
    battle_ = true;
    heldBack_ = false;
    skipping_ = js_skipping() != 0;
}

void WebWindow::Hold(std::int32_t ms) {
    if (ended_ || ms <= 0) return;
    if (!battle_) {
        web::Hold(ms);
        return;
    }
    // 結果へ, chosen before the battle or during this hold: the rest of the
    // battle runs on at once, within this turn of the browser.
    if (!skipping_ && js_skipping() == 0) js_battle_hold(ms);
    if (js_skipping() != 0) skipping_ = true;
}

bool WebPlatform::ShowStartWindow(app::StartWindow which, int ms) {
    const bool title = which == app::StartWindow::frmTitle;
    const window::Twips& client = title ? window::kTitleClient : window::kInitClient;
    const window::Twips& credit = window::kTitleCredit;
    js_show_start(title, window::kStartingTitle.data(), Int(window::kStartingTitle.size()), window::Px(client.width),
                  window::Px(client.height), window::kCredit.data(),
                  Int(window::kCredit.size()), window::Px(credit.left), window::Px(credit.top), window::Px(credit.width),
                  window::Px(credit.height), window::FacePixels(window::kTitleCreditFace.points));
    web::Hold(ms);
    return true;
}

std::unique_ptr<app::MainWindow> WebPlatform::MakeMainWindow() {
    auto window = std::make_unique<WebWindow>();
    window_ = window.get();
    return window;
}

}  // namespace marovane::web
