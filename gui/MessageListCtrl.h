#pragma once
// The rows of the message list window. The layout names it as the subclass
// of "mainListCtrl", so it is registered with the toolkit's class system
// under its name; it is a virtual list in report form: the rows are held
// here and the control asks for the few it draws.
//
// Hubs may send texts for the list faster than any window draws rows, so
// the cost of a row that comes is only that of keeping it. Rows arrive
// (arrive), wait, and go into the list in batches (showArrived), at the pace
// its owner chooses; the column is fitted to the rows by measuring each row
// once, within a bound of time at each fit (fitColumn), newest first. The
// list keeps its latest kKeptRows rows: the oldest go, and a first row
// counts them. Rows waiting are bounded the same way: when more arrive
// before they are shown, the oldest go and are counted as well.
//
// What it holds is bounded: at most 2 x kKeptRows rows of the length its
// owner cuts them to.
//
// Main thread only.

#include <wx/listctrl.h>
#include <wx/string.h>

#include <chrono>
#include <cstddef>
#include <deque>

class MessageListCtrl : public wxListCtrl {
public:
    // The rows the list keeps; as many may wait to be shown.
    static constexpr size_t kKeptRows = 1000;

    MessageListCtrl() = default;

    // A row comes: it waits until showArrived. `image`: the image list's
    // index.
    void arrive(const wxString& text, int image);
    // Rows that arrived and wait to be shown.
    size_t waiting() const { return arrived_.size(); }

    // The rows waiting go into the list, in the order they came; the list
    // then shows its latest rows and the count of those that went.
    void showArrived();
    // Measures rows not measured yet, newest first, until `until` (at least
    // one), and makes the column as wide as the widest row measured since
    // the list was last emptied. True when every row of the list is
    // measured.
    bool fitColumn(std::chrono::steady_clock::time_point until);

    // Empties the list; rows waiting stay for the next time it shows.
    void clearShown();
    // Rows the list shows: its kept rows, and the one that counts the rows
    // that went, when some went.
    size_t shownRows() const { return shown_.size() + (passedOver_ > 0 ? 1 : 0); }
    size_t passedOver() const { return passedOver_; }

protected:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;

private:
    struct Row {
        wxString text;
        int image = 0;
        int width = -1;  // measured, in pixels; -1 until then
    };
    // The row at the list's index, or null for the counting row.
    const Row* rowAt(long item) const;

    std::deque<Row> shown_;
    std::deque<Row> arrived_;
    // Rows that went, from the list and from those waiting to be shown.
    size_t passedOver_ = 0;
    size_t arrivedPassedOver_ = 0;
    int widest_ = 0;

    wxDECLARE_DYNAMIC_CLASS(MessageListCtrl);
};
