#pragma once
// Controls that offer rows to choose from: the pop-up menu, the combo box
// (a pop-up menu whose text can also be typed) and the list box.

#include "platform/ui/controls.h"

#include <functional>
#include <string>

class QComboBox;

namespace wl {

class PopupMenu : public ShowsText<RectControl> {
public:
    PopupMenu();
    void AddRow(const std::string& text);
    void DeleteAllRows();
    int ListCount() const;
    // The chosen row, -1 for none; a row outside the list throws the
    // runtime's out-of-bounds exception.
    int ListIndex() const;
    void ListIndex(int index);
    std::string List(int index) const;
    // The text of the chosen row (or, in a combo box, the typed text).
    virtual std::string Text() const;
    // Raised when the user chooses another row.
    std::function<void(PopupMenu&)> Change;

protected:
    explicit PopupMenu(bool editable);
    // "InitialValue": the rows, separated by CR.
    const PropertyTable& propertyTable() const override;
    QComboBox* combo() const;
};

class ComboBox : public PopupMenu {
public:
    ComboBox();
    std::string Text() const override;
    void Text(const std::string& text);

protected:
    const PropertyTable& propertyTable() const override;
};

class Listbox : public ShowsText<RectControl> {
public:
    Listbox();
    void AddRow(const std::string& text);
    void DeleteAllRows();
    int ListCount() const;
    int ListIndex() const;
    void ListIndex(int index);
    std::string List(int index) const;

    // Raised when the user selects another row.
    std::function<void(Listbox&)> Change;

protected:
    const PropertyTable& propertyTable() const override;
};

} // namespace wl
