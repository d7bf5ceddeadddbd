#pragma once
// Button-like controls besides the push button: the bevel button, check box,
// radio button, and the record navigator of a data-bound window.

#include "platform/ui/controls.h"

#include <functional>
#include <string>

namespace wl {

// A square-edged button; its Action runs on a click.
class BevelButton : public ShowsText<RectControl> {
public:
    BevelButton();
    std::string Caption() const;
    void Caption(const std::string& caption);
    // Runs the Action event as a click does.
    void Push();

    std::function<void(BevelButton&)> Action;

protected:
    const PropertyTable& propertyTable() const override;
    std::string accessibleCaption() const override;
};

// What a check box and a radio button share: a caption and an on/off value.
class ToggleButton : public ShowsText<RectControl> {
public:
    std::string Caption() const;
    void Caption(const std::string& caption);
    bool Value() const;
    void Value(bool on);

protected:
    const PropertyTable& propertyTable() const override;
    std::string accessibleCaption() const override;
    // Takes a QAbstractButton; `clicked` runs when the user presses it.
    ToggleButton(QWidget* button, std::function<void()> clicked);
};

class CheckBox : public ToggleButton {
public:
    CheckBox();

    // Raised when the user changes the value.
    std::function<void(CheckBox&)> Action;
};

// Radio buttons on the same parent exclude each other.
class RadioButton : public ToggleButton {
public:
    RadioButton();

    // Raised when the user selects the button.
    std::function<void(RadioButton&)> Action;
};

// The record navigator: first, previous, next and last buttons around a
// caption. It moves nothing by itself; the window binds the moves.
class DataControl : public ShowsText<RectControl> {
public:
    enum class Move { First, Previous, Next, Last };

    DataControl();
    std::string Caption() const;
    void Caption(const std::string& caption);
    // Runs the MoveTo event as a click on that button does.
    void Navigate(Move move);

    std::function<void(DataControl&, Move)> MoveTo;

protected:
    QWidget* textWidget() const override;
    const PropertyTable& propertyTable() const override;
    std::string accessibleCaption() const override;
};

} // namespace wl
