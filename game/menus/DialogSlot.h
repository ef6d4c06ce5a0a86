#pragma once

#include "game/ui/Dialog.h"

// A screen's handle on one of its dialogs. It keeps the dialog alive while the screen refers to
// it, so a dialog that closes itself (the rate-us prompt after a rating) or that a test or a
// scene switch tears down is never touched after it is gone; it only reads as closed then.
class DialogSlot {
public:
    DialogSlot() = default;
    ~DialogSlot() { reset(); }
    DialogSlot(const DialogSlot&) = delete;
    DialogSlot& operator=(const DialogSlot&) = delete;

    void set(Dialog* dialog) {
        if (dialog) dialog->retain();
        reset();
        _dialog = dialog;
    }
    void reset() {
        if (_dialog) _dialog->release();
        _dialog = nullptr;
        _closing = false;
    }
    Dialog* get() const { return _dialog; }

    // Shown and not on its way out: its backdrop is still on the screen and nobody hid it.
    bool isOpen() const {
        return _dialog && !_closing && _dialog->getParent() && _dialog->getParent()->getParent();
    }
    // Hides it with its animation; the slot then reads as closed at once.
    void hide() {
        if (!isOpen()) return;
        _closing = true;
        _dialog->hide();
    }
    void hideImmediate() {
        if (!isOpen()) return;
        _closing = true;
        _dialog->hideImmediate();
    }

private:
    Dialog* _dialog = nullptr; // one reference
    bool _closing = false;
};
