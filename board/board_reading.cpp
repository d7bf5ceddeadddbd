/*
 * Reads tab names and a range of cells from the store inside one read transaction, turning each
 * select into a per-row outcome. SelectRow sorts each select into a found row, a missing or
 * damaged row, a busy store or some other failure. Ends stops the whole part on the last two,
 * while missing and damaged rows are recorded and reading goes on. The optional cancel flag is
 * checked before each cell, and the optional whileOpen check runs last, still inside the
 * transaction.
 */
#include "board/board_reading.h"

#include "board/window_main.h"

namespace wordlark {

namespace {

const char* const kSelectTab = "select Text from Tabs where ID = ";
const char* const kSelectCell = "select ID, Pic, Text from Pictures where ID = ";

enum class Selected { Row, Missing, Damaged, Busy, Failed };

// Selects row n; on a row, `rows` holds it.
Selected SelectRow(wl::Database& db, const char* statement, int n, wl::Ref<wl::RecordSet>& rows)
{
    // A null record set means the select failed, and the database's last error then tells busy
    // from damage; any other error counts as failed, and an empty result is a missing row.
    rows = db.SQLSelect(statement + std::to_string(n), false);
    if (!rows)
        return db.ErrorIsBusy() ? Selected::Busy : db.ErrorIsDamage() ? Selected::Damaged : Selected::Failed;
    return rows->EndOfFile() ? Selected::Missing : Selected::Row;
}

// The part's end when a select found the store busy or failing.
bool Ends(Selected selected, wl::Database& db, BoardPart& part)
{
    // Found, missing and damaged rows let reading go on; busy and failed set the part's outcome,
    // with the database's words or a fixed fallback as the reason.
    if (selected != Selected::Busy && selected != Selected::Failed)
        return false;
    part.outcome = selected == Selected::Busy ? BoardPart::Outcome::Busy : BoardPart::Outcome::Failed;
    part.why = db.ErrorInPlainWords();
    if (part.why.empty())
        part.why = "it could not be read";
    return true;
}

// Only for rows that were not found: a damaged select stays damaged, and anything else counts as
// missing.
RowRead OutcomeOf(Selected selected) { return selected == Selected::Damaged ? RowRead::Damaged : RowRead::Missing; }

} // namespace

BoardPart ReadBoardPart(wl::Database& db, bool withTabs, int first, int last, const std::atomic<bool>* cancelled,
                        const std::function<bool()>& whileOpen)
{
    BoardPart part;
    wl::ReadTransaction reading(db);
    // When the transaction cannot begin, no row is read, and the part is busy or failed as the
    // database's error says.
    if (!reading.Began()) {
        Ends(db.ErrorIsBusy() ? Selected::Busy : Selected::Failed, db, part);
        return part;
    }
    for (int n = 1; withTabs && n <= kTabCount; ++n) {
        wl::Ref<wl::RecordSet> rows;
        const Selected selected = SelectRow(db, kSelectTab, n, rows);
        // A failed tab select does not end the part: the tab names are dropped, their reason goes
        // in tabsProblem and the cells are still read. A busy store still ends the part.
        if (selected == Selected::Failed) {
            part.tabsProblem = db.ErrorInPlainWords();
            part.tabs.clear();
            break;
        }
        if (Ends(selected, db, part))
            return part;
        // A found row without a Text field is recorded as missing.
        auto text = selected == Selected::Row ? rows->Field("Text") : nullptr;
        if (text)
            part.tabs.push_back({n, RowRead::Read, text->StringValue()});
        else
            // A row without the column is no tab's row either.
            part.tabs.push_back({n, selected == Selected::Row ? RowRead::Missing : OutcomeOf(selected), {}});
    }
    for (int n = first; n <= last; ++n) {
        // The flag is checked before each cell, so a part called off midway keeps the cells read
        // so far and returns as Cancelled.
        if (cancelled && *cancelled) {
            part.outcome = BoardPart::Outcome::Cancelled;
            return part;
        }
        wl::Ref<wl::RecordSet> rows;
        const Selected selected = SelectRow(db, kSelectCell, n, rows);
        if (Ends(selected, db, part))
            return part;
        auto pic = selected == Selected::Row ? rows->Field("Pic") : nullptr;
        auto text = selected == Selected::Row ? rows->Field("Text") : nullptr;
        if (pic && text)
            part.cells.push_back({n, RowRead::Read, pic->PictureValue(), text->StringValue()});
        else
            part.cells.push_back({n, selected == Selected::Row ? RowRead::Missing : OutcomeOf(selected), nullptr, {}});
    }
    // Runs after every row was read, with the transaction still open; a false return sets the
    // outcome to Busy with a fixed reason, and the rows already read stay in the part.
    if (whileOpen && !whileOpen()) {
        part.outcome = BoardPart::Outcome::Busy;
        part.why = "another program is using the file";
    }
    return part;
}

} // namespace wordlark
