/*
 * Wraps Qt's combo box and list widget as the runtime's pop-up menu, combo box and list box. Both
 * kinds keep their rows in the Qt widget, check indexes with CheckRow, and raise Change through
 * Dispatch whenever the Qt widget reports a new current row. The designer's InitialValue (rows
 * separated by CR) and ListIndex reach both kinds through one property-table template.
 */
#include "platform/ui/choice_controls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

namespace wl {

namespace {
// Valid rows are 0 to count-1: with 3 rows, an index of 3 or -1 throws.
void CheckRow(int index, int count)
{
    if (index < 0 || index >= count)
        throw OutOfBoundsException("row " + std::to_string(index) + " is out of bounds");
}

// Splits on CR and keeps empty pieces: "a\rb" gives "a" and "b", "a\r" gives "a" and an empty row,
// and the empty string gives no rows at all.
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
PropertyTable ListTable(const PropertyTable& base, const std::string& kindName)
{
    using K = ListKind;
    // ListIndex is checked against the rows present, so it must be applied after InitialValue when
    // both are set.
    return ExtendTable<K>(base, kindName,
                          {
                              {"InitialValue",
                               [](K& list, const Property& p) {
                                   // Clearing first makes the designed rows replace any rows
                                   // already there.
                                   list.DeleteAllRows();
                                   for (const auto& row : Rows(AsString(p)))
                                       list.AddRow(row);
                               }},
                              {"ListIndex", [](K& list, const Property& p) { list.ListIndex(AsInt(p)); }},
                          });
}
} // namespace

// ---- PopupMenu ----------------------------------------------------------------------------

PopupMenu::PopupMenu() : PopupMenu(false) {}

PopupMenu::PopupMenu(bool editable) : ShowsText(new QComboBox)
{
    QComboBox* box = combo();
    box->setEditable(editable);
    // Text typed into an editable box is not added as a row when the user presses Enter.
    box->setInsertPolicy(QComboBox::NoInsert);
    // The connection uses signalContext, so it ends when the RectControl destructor resets that
    // context; the signal also fires for index changes the program makes through ListIndex.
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
    // An empty string stands for no chosen row.
    return index < 0 ? std::string() : combo()->itemText(index).toStdString();
}

const PropertyTable& PopupMenu::propertyTable() const
{
    static const PropertyTable table = ListTable<PopupMenu>(textPropertyTable(), "PopupMenu");
    return table;
}

// ---- ComboBox -----------------------------------------------------------------------------

ComboBox::ComboBox() : PopupMenu(true) {}

// For an editable box this is the edit field's text, which may match no row.
std::string ComboBox::Text() const { return combo()->currentText().toStdString(); }

// Sets only the edit field; the chosen row and ListIndex stay as they were.
void ComboBox::Text(const std::string& text) { combo()->setEditText(QString::fromStdString(text)); }

const PropertyTable& ComboBox::propertyTable() const
{
    using K = ComboBox;
    // Extends the pop-up menu's table, so InitialValue and ListIndex apply to combo boxes too.
    static const PropertyTable table = ExtendTable<K>(
        PopupMenu::propertyTable(), "ComboBox",
        {
            {"Text", [](K& c, const Property& p) { c.Text(AsString(p)); }},
            {"AutoComplete",
             [](K& c, const Property& p) {
                 // An editable combo box completes from its rows unless told not to.
                 if (!AsBool(p))
                     c.combo()->setCompleter(nullptr);
             }},
        });
    return table;
}

// ---- Listbox ------------------------------------------------------------------------------

namespace {
QListWidget* ListWidget(QWidget* widget) { return static_cast<QListWidget*>(widget); }
} // namespace

Listbox::Listbox() : ShowsText(new QListWidget)
{
    // As with the pop-up menu, any change of the current row raises Change, including one made by
    // ListIndex.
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
    // The row was checked, so item() returns an existing item.
    return ListWidget(widget())->item(index)->text().toStdString();
}

const PropertyTable& Listbox::propertyTable() const
{
    // Listbox shares only the row table with PopupMenu, not its class.
    static const PropertyTable table = ListTable<Listbox>(textPropertyTable(), "Listbox");
    return table;
}

} // namespace wl
