#pragma once
// Button-like controls besides the push button: the bevel button, check box,
// radio button, and the record navigator of a data-bound window.

#include "controls.h"

#include <functional>
#include <string>

namespace wl {

// A square-edged button; its Action runs on a click.
class BevelButton : public RectControl {
public:
    BevelButton();
    std::string Caption() const;
    void Caption(const std::string& caption);
    float TextSize() const { return textSize(); }
    void TextSize(float size) { textSize(size); }
    int TextUnit() const { return textUnit(); }
    void TextUnit(int unit) { textUnit(unit); }
    // Runs the Action event as a click does.
    void Push();

    std::function<void(BevelButton&)> Action;

protected:
    const PropertyTable& propertyTable() const override;
    std::string accessibleCaption() const override;
};

// What a check box and a radio button share: a caption and an on/off value.
class ToggleButton : public RectControl {
public:
    std::string Caption() const;
    void Caption(const std::string& caption);
    bool Value() const;
    void Value(bool on);
    float TextSize() const { return textSize(); }
    void TextSize(float size) { textSize(size); }
    int TextUnit() const { return textUnit(); }
    void TextUnit(int unit) { textUnit(unit); }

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
class DataControl : public RectControl {
public:
    enum class Move { First, Previous, Next, Last };

    DataControl();
    std::string Caption() const;
    void Caption(const std::string& caption);
    float TextSize() const { return textSize(); }
    void TextSize(float size) { textSize(size); }
    int TextUnit() const { return textUnit(); }
    void TextUnit(int unit) { textUnit(unit); }
    // Runs the MoveTo event as a click on that button does.
    void Navigate(Move move);

    std::function<void(DataControl&, Move)> MoveTo;

protected:
    QWidget* textWidget() const override;
    const PropertyTable& propertyTable() const override;
    std::string accessibleCaption() const override;
};

} // namespace wl
