/*
 * Builds the board's messages to the user as plain strings, from what a read or save reported.
 * Cells are named by row, column and tab through PlaceOfCell and the tab-name list, and a long
 * list is cut to eight names followed by a count. AfterSave, QuitWouldLose and PicturesDamaged
 * sort cells by outcome, and by reason where one is given, before putting them into words.
 * PartsCouldNotBeRead and AfterSave share the same lines for read problems. Each message that
 * names the file takes its path from PictureStorePathForMessages.
 */
#include "board/board_messages.h"

#include "board/store_file.h"
#include "board/window_main.h"

#include <algorithm>

namespace wordlark {

namespace {

// A long list names the first few: a board whose table was emptied would
// otherwise fill the screen.
constexpr std::size_t kCellsNamed = 8;

// Gives an empty name, rather than reading past the list, when the cell's tab number lies outside
// it.
std::string TabOf(int n, const TabNames& tabs)
{
    const std::size_t tab = static_cast<std::size_t>(PlaceOfCell(n).tab);
    return tab < tabs.size() ? tabs[tab] : std::string();
}

// One line a cell, "• <cell>: <what>", the list cut short when long.
std::string CellLines(const std::vector<int>& cells, const std::string& what, const TabNames& tabs)
{
    std::string lines;
    // At most kCellsNamed cells are named: with 11 cells, 8 lines follow and then "and 3 more
    // cells". An empty `what` drops the ": " suffix.
    for (std::size_t i = 0; i < cells.size() && i < kCellsNamed; ++i)
        lines += "\n\u2022 " + CellInWords(cells[i], TabOf(cells[i], tabs)) + (what.empty() ? "" : ": " + what);
    if (cells.size() > kCellsNamed)
        lines += "\n\u2022 and " + std::to_string(cells.size() - kCellsNamed) + " more cells" +
                 (what.empty() ? "" : ": " + what);
    return lines;
}

// One line per tab, named by number, since its name is what could not be read.
std::string TabLines(const std::vector<int>& tabs, const std::string& what)
{
    std::string lines;
    for (int t : tabs)
        lines += "\n\u2022 the name of tab " + std::to_string(t) + ": " + what;
    return lines;
}

// Lists every kind of read problem in a fixed order: the tab names as a whole, missing tabs,
// damaged tabs, missing cells, damaged cells; a kind with nothing in it adds nothing.
std::string ReadProblemLines(const BoardReadProblems& problems, const TabNames& tabs)
{
    return (problems.tabsUnreadable.empty()
                ? std::string()
                : "\n\u2022 the tab names: " + problems.tabsUnreadable + ", so the tabs keep the names they showed.") +
           TabLines(problems.missingTabs, "it is missing from the file, so the tab keeps the name it showed.") +
           TabLines(problems.damagedTabs, "it is damaged in the file, so the tab keeps the name it showed.") +
           CellLines(problems.missingCells, "it is missing from the file, so the cell is empty.", tabs) +
           CellLines(problems.damagedCells, "it is damaged in the file, so the cell is empty.", tabs);
}

// The advice concerns only cells, so problems with tabs alone give an empty string.
std::string EmptyCellAdvice(const BoardReadProblems& problems)
{
    if (problems.missingCells.empty() && problems.damagedCells.empty())
        return {};
    return "Choose a picture and words for an empty cell in edit mode to fill it again.";
}

// Numbers of the cells with the given outcome, in the order they were passed.
std::vector<int> CellsWith(const std::vector<CellSaved>& cells, CellSaved::Outcome outcome)
{
    std::vector<int> found;
    for (const auto& cell : cells)
        if (cell.outcome == outcome)
            found.push_back(cell.n);
    return found;
}

// The cells of one outcome grouped by why, each group headed by its reason,
// so that a save refused as a whole says why once.
std::string GroupedByWhy(const std::vector<CellSaved>& cells, CellSaved::Outcome outcome, const TabNames& tabs)
{
    // Reasons are gathered in order of first appearance, with no repeats: cells 5 and 9 busy and 7
    // disk full give a busy group with 5 and 9, then a disk-full group with 7.
    std::vector<std::string> reasons;
    for (const auto& cell : cells)
        if (cell.outcome == outcome && std::find(reasons.begin(), reasons.end(), cell.why) == reasons.end())
            reasons.push_back(cell.why);
    std::string lines;
    for (const auto& why : reasons) {
        std::vector<int> these;
        for (const auto& cell : cells)
            if (cell.outcome == outcome && cell.why == why)
                these.push_back(cell.n);
        lines += "\n\nNot saved, because " + why + ":" + CellLines(these, "", tabs);
    }
    return lines;
}

const char* const kOneCopyAdvice = "To keep this from happening, run only one copy of Wordlark at a time, and change "
                                   "its file with no other program while it runs.";

} // namespace

// The tab name is put inside curly quotes as given, even when it is empty.
std::string CellInWords(int n, const std::string& tabName)
{
    const CellPlace place = PlaceOfCell(n);
    return "the cell in row " + std::to_string(place.row) + ", column " + std::to_string(place.column) +
           " of the tab \u201c" + tabName + "\u201d";
}

std::string BoardCouldNotBeRead(const std::string& why)
{
    return "Your board could not be read from " + PictureStorePathForMessages() + ": " + why +
           ".\n\nWordlark shows what it could read. Your file has not been changed.";
}

// With no cell problems the advice is empty and the text ends in "\n\n", so the closing sentence
// follows directly; otherwise a space separates it from the advice.
std::string PartsCouldNotBeRead(const BoardReadProblems& problems, const TabNames& tabs, bool fileUntouched)
{
    std::string text = "Part of your board could not be read from " + PictureStorePathForMessages() + ":" +
                       ReadProblemLines(problems, tabs) + "\n\n" + EmptyCellAdvice(problems);
    if (fileUntouched)
        text += (text.back() == '\n' ? "" : " ") + std::string("Your file has not been changed.");
    return text;
}

std::string BoardWaitsForTheStore()
{
    return "Your board cannot be read yet from " + PictureStorePathForMessages() +
           ": another program is using the file.\n\nWordlark shows your board by itself as soon as that program lets "
           "go of the file.";
}

// Puts together up to three sections, split by blank lines: another program's change, what could
// not be saved, and the read afterwards. When none applies, the result is empty.
std::string AfterSave(const std::vector<CellSaved>& cells, bool changedElsewhere, bool retried,
                      const BoardReadProblems& readAfter, const TabNames& tabs)
{
    const auto saved = CellsWith(cells, CellSaved::Outcome::Saved);
    const auto withoutPicture = CellsWith(cells, CellSaved::Outcome::SavedWithoutPicture);
    const auto waiting = CellsWith(cells, CellSaved::Outcome::Waiting);
    const auto cannot = CellsWith(cells, CellSaved::Outcome::CannotBeSaved);
    // Waiting cells of a retried save were told of already, so they are left out; a retry with
    // nothing but waiting cells adds no save section at all.
    const bool tellWaiting = !waiting.empty() && !retried;
    std::string text;
    if (changedElsewhere) {
        text = "Your board was changed by another program, or another copy of Wordlark, while this one was open.\n\n";
        // The text says the user's changes were kept only when at least one cell was saved, with
        // or without its picture.
        if (!saved.empty() || !withoutPicture.empty())
            text += "Your changes have been saved, and the board now shows the pictures and words as they are stored, "
                    "with the other changes too. Where both changed the same picture, yours has been kept.";
        else
            text += "The board now shows the pictures and words as they are stored, with the other changes too.";
        text += "\n\n" + std::string(kOneCopyAdvice);
    }
    if (tellWaiting || !cannot.empty() || !withoutPicture.empty()) {
        if (!text.empty())
            text += "\n\n";
        // The singular wording is used only when exactly one cell was passed and none was saved;
        // once any cell was saved, the "Some of" opening is used.
        const bool one = cells.size() == 1;
        text += saved.empty() ? (one ? "Your change could not be saved to " : "Your changes could not be saved to ")
                              : "Some of your changes could not be saved to ";
        text += PictureStorePathForMessages() + ".";
        if (tellWaiting)
            text += GroupedByWhy(cells, CellSaved::Outcome::Waiting, tabs) +
                    (waiting.size() == 1
                         ? "\n\nThe board keeps this change, and Wordlark saves it by itself as soon as the file can "
                           "be written. Should it still not be saved when you quit, Wordlark asks you then."
                         : "\n\nThe board keeps these changes, and Wordlark saves them by itself as soon as the file "
                           "can be written. Should one still not be saved when you quit, Wordlark asks you then.");
        if (!cannot.empty())
            text += "\n\nNot saved, because their place in the file is damaged:" + CellLines(cannot, "", tabs) +
                    "\n\nNo change can be saved there. The board shows these changes until Wordlark ends; a backup of "
                    "the file, put back, can mend it.";
        if (!withoutPicture.empty())
            text += "\n\nOnly the words were saved, because the picture could no longer be read from the file:" +
                    CellLines(withoutPicture, "", tabs) + "\n\nChoose these pictures again.";
        if (!saved.empty())
            text += "\n\nYour other changes have been saved.";
    }
    // A failure to read at all is told instead of the list of read problems, never with it.
    if (!readAfter.failure.empty()) {
        if (!text.empty())
            text += "\n\n";
        text += "Your board as it is stored now could not be read: " + readAfter.failure +
                ". The board shows it as it was read before.";
    } else if (readAfter.Any()) {
        if (!text.empty())
            text += "\n\n";
        text += "Part of your board as it is stored now could not be read:" + ReadProblemLines(readAfter, tabs);
        if (const std::string advice = EmptyCellAdvice(readAfter); !advice.empty())
            text += "\n\n" + advice;
    }
    return text;
}

// Said before the board is read again, so it promises only the reading: a
// read that fails tells its own message after this one.
std::string TabNamesChangedElsewhere()
{
    return "Your board was changed by another program, or another copy of Wordlark, while this one was open.\n\n"
           "Your new tab names have been saved; where both renamed the same tab, your name has been kept. Wordlark "
           "now reads the board again from its file, so that it shows the tab names and pictures as they are "
           "stored, with the other changes too.\n\n" +
           std::string(kOneCopyAdvice);
}

// The singular or plural opening counts every cell passed; waiting cells are grouped by reason,
// and cells that cannot be saved are listed under one heading.
std::string QuitWouldLose(const std::vector<CellSaved>& notSaved, const TabNames& tabs)
{
    const auto cannot = CellsWith(notSaved, CellSaved::Outcome::CannotBeSaved);
    const bool one = notSaved.size() == 1;
    return (one ? "Your change is still not saved to " : "Some of your changes are still not saved to ") +
           PictureStorePathForMessages() + "." + GroupedByWhy(notSaved, CellSaved::Outcome::Waiting, tabs) +
           (cannot.empty() ? "" : "\n\nNot saved, because their place in the file is damaged:" + CellLines(cannot, "", tabs)) +
           (one ? "\n\nIf you quit now, this change is lost. Try again, or quit without saving it."
                : "\n\nIf you quit now, these changes are lost. Try again, or quit without saving them.");
}

// Both texts list the cells through CellLines, so more than eight cells are cut short.
std::string PicturesDamaged(const std::vector<int>& cells, const TabNames& tabs)
{
    if (cells.size() == 1)
        return "A picture on your board is damaged and cannot be shown:" + CellLines(cells, "", tabs) +
               "\n\nIts cell stays empty. Choose its picture again in edit mode to replace it.";
    return "Pictures on your board are damaged and cannot be shown:" + CellLines(cells, "", tabs) +
           "\n\nTheir cells stay empty. Choose their pictures again in edit mode to replace them.";
}

} // namespace wordlark
