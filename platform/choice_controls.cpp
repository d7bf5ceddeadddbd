/*
 * Wraps a QComboBox as a popup menu or as an editable combo box, and a QListWidget as a list box.
 * Each raises its Change event through Dispatch when the current row changes. Row indexes are
 * checked before the toolkit sees them, and only ListIndex accepts -1, which clears the choice.
 * Designed properties pass through a chain: the shared list properties, then the text properties,
 * then the base control's. The first handler that accepts the name ends the chain.
 */
#include "choice_controls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

namespace wl {

namespace {
// Valid rows run from 0 to count - 1, so with a count of 0 every index throws.
void CheckRow(int index, int count)
{
    if (index < 0 || index >= count)
        throw OutOfBoundsException("row " + std::to_string(index) + " is out of bounds");
}

// Splits on carriage returns and keeps empty rows: "a\rb" gives a and b, "a\r" gives a and an
// empty row, and an empty string gives no rows at all.
std::vector<std::string> Rows(const std::string& crSeparated)
{
    std::vector<std::string> rows;
    if (crSeparated.empty())
        return rows;
    size_t start = 0;
    while (true) {
        const size_t cr = crSeparated.find('\r', start);
        rows.push_back(crSeparated.substr(start, cr == std::string::npos ? std::string::npos : cr - start));
        if (cr == std::string::npos)
            break;
        start = cr + 1;
    }
    return rows;
}

// The designed rows and choice that a popup menu and a list box share.
template <class ListKind>
bool SetListProperty(ListKind& list, const Property& p)
{
    if (p.name == "InitialValue") {
        // InitialValue replaces the existing rows rather than adding to them.
        list.DeleteAllRows();
        for (const auto& row : Rows(AsString(p)))
            list.AddRow(row);
    } else if (p.name == "ListIndex")
        list.ListIndex(AsInt(p));
    else
        return false;
    return true;
}
} // namespace

// ---- PopupMenu ----------------------------------------------------------------------------

PopupMenu::PopupMenu() : PopupMenu(false) {}

PopupMenu::PopupMenu(bool editable) : RectControl(new QComboBox)
{
    QComboBox* box = combo();
    box->setEditable(editable);
    // Typing in the editable form never adds a row by itself.
    box->setInsertPolicy(QComboBox::NoInsert);
    QObject::connect(box, &QComboBox::currentIndexChanged, signalContext(), [this] {
        Dispatch([this] { RaiseEvent(*this, Change); });
    });
}

QComboBox* PopupMenu::combo() const { return static_cast<QComboBox*>(widget()); }

void PopupMenu::AddRow(const std::string& text) { combo()->addItem(QString::fromStdString(text)); }
void PopupMenu::DeleteAllRows() { combo()->clear(); }
int PopupMenu::ListCount() const { return combo()->count(); }
int PopupMenu::ListIndex() const { return combo()->currentIndex(); }

void PopupMenu::ListIndex(int index)
{
    // -1 clears the choice; any other index must name an existing row.
    if (index != -1)
        CheckRow(index, ListCount());
    combo()->setCurrentIndex(index);
}

std::string PopupMenu::List(int index) const
{
    CheckRow(index, ListCount());
    return combo()->itemText(index).toStdString();
}

std::string PopupMenu::Text() const
{
    const int index = ListIndex();
    // With no row chosen, the text is empty.
    return index < 0 ? std::string() : combo()->itemText(index).toStdString();
}

bool PopupMenu::SetProperty(const Property& p)
{
    return SetListProperty(*this, p) || setTextProperty(p) || RectControl::SetProperty(p);
}

// ---- ComboBox -----------------------------------------------------------------------------

ComboBox::ComboBox() : PopupMenu(true) {}

// Returns the edit text, which can hold typed text that matches no row.
std::string ComboBox::Text() const { return combo()->currentText().toStdString(); }

void ComboBox::Text(const std::string& text) { combo()->setEditText(QString::fromStdString(text)); }

bool ComboBox::SetProperty(const Property& p)
{
    if (p.name == "Text") {
        Text(AsString(p));
        return true;
    }
    if (p.name == "AutoComplete") {
        // An editable combo box completes from its rows unless told not to.
        if (!AsBool(p))
            combo()->setCompleter(nullptr);
        return true;
    }
    return PopupMenu::SetProperty(p);
}

// ---- Listbox ------------------------------------------------------------------------------

namespace {
QListWidget* ListWidget(QWidget* widget) { return static_cast<QListWidget*>(widget); }
} // namespace

Listbox::Listbox() : RectControl(new QListWidget)
{
    // currentRowChanged can also fire when the program sets the row or clears the list, so Change
    // is raised then too.
    QObject::connect(ListWidget(widget()), &QListWidget::currentRowChanged, signalContext(), [this] {
        Dispatch([this] { RaiseEvent(*this, Change); });
    });
}

void Listbox::AddRow(const std::string& text) { ListWidget(widget())->addItem(QString::fromStdString(text)); }
void Listbox::DeleteAllRows() { ListWidget(widget())->clear(); }
int Listbox::ListCount() const { return ListWidget(widget())->count(); }
int Listbox::ListIndex() const { return ListWidget(widget())->currentRow(); }

void Listbox::ListIndex(int index)
{
    if (index != -1)
        CheckRow(index, ListCount());
    ListWidget(widget())->setCurrentRow(index);
}

std::string Listbox::List(int index) const
{
    CheckRow(index, ListCount());
    // item is dereferenced only after CheckRow has shown that the row exists.
    return ListWidget(widget())->item(index)->text().toStdString();
}

bool Listbox::SetProperty(const Property& p)
{
    return SetListProperty(*this, p) || setTextProperty(p) || RectControl::SetProperty(p);
}

} // namespace wl
