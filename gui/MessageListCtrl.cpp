/*
 * Holds the message list's rows outside the control and hands them out by index. Rows queue in
 * arrived_ until showArrived moves them into shown_. The control then reads them through
 * OnGetItemText and OnGetItemImage, both mapped by rowAt. fitColumn widens the column from widths
 * cached in each Row.
 */
#include "gui/MessageListCtrl.h"

#include <wx/imaglist.h>

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(MessageListCtrl, wxListCtrl);

namespace {
// What a row takes across besides its text and its image: the margins the
// list draws around them.
constexpr int kRowMargins = 16;
// The image of the row that counts the rows that went: information.
constexpr int kCountImage = 2;
}  // namespace

void MessageListCtrl::arrive(const wxString& text, int image) {
    arrived_.push_back(Row{text, image});
    // Waiting rows are capped like shown ones, and the oldest are dropped. Their count stays in
    // arrivedPassedOver_ until showArrived, so the counting row changes only when the list itself
    // does.
    if (arrived_.size() > kKeptRows) {
        arrived_.pop_front();
        ++arrivedPassedOver_;
    }
}

void MessageListCtrl::showArrived() {
    passedOver_ += arrivedPassedOver_;
    arrivedPassedOver_ = 0;
    for (Row& row : arrived_)
        shown_.push_back(std::move(row));
    arrived_.clear();
    if (shown_.size() > kKeptRows) {
        // For example, 1000 rows shown plus 30 arrived gives 1030. The 30 oldest are erased and
        // passedOver_ grows by 30.
        const size_t over = shown_.size() - kKeptRows;
        shown_.erase(shown_.begin(), shown_.begin() + static_cast<long>(over));
        passedOver_ += over;
    }
    SetItemCount(static_cast<long>(shownRows()));
    Refresh();
}

bool MessageListCtrl::fitColumn(std::chrono::steady_clock::time_point until) {
    bool measuredAll = true;
    bool measuredOne = false;
    for (auto row = shown_.rbegin(); row != shown_.rend(); ++row) {
        if (row->width >= 0)
            continue;
        // Measuring at least one row per call means repeated calls finish even when `until` has
        // already passed.
        if (measuredOne && std::chrono::steady_clock::now() >= until) {
            measuredAll = false;
            break;
        }
        row->width = GetTextExtent(row->text).GetWidth();
        widest_ = std::max(widest_, row->width);
        measuredOne = true;
    }
    int image = 0;
    int imageHeight = 0;
    if (wxImageList* images = GetImageList(wxIMAGE_LIST_SMALL))
        images->GetSize(0, image, imageHeight);
    if (passedOver_ > 0)
        widest_ = std::max(widest_, GetTextExtent(OnGetItemText(0, 0)).GetWidth());
    const int width = widest_ + image + kRowMargins;
    if (GetColumnCount() > 0 && GetColumnWidth(0) != width)
        SetColumnWidth(0, width);
    return measuredAll;
}

void MessageListCtrl::clearShown() {
    shown_.clear();
    passedOver_ = 0;
    widest_ = 0;
    SetItemCount(0);
    Refresh();
}

const MessageListCtrl::Row* MessageListCtrl::rowAt(long item) const {
    // With a counting row, item 0 is that row and item 5 maps to shown_[4].
    const long first = passedOver_ > 0 ? 1 : 0;
    if (item < first || item - first >= static_cast<long>(shown_.size()))
        return nullptr;
    return &shown_[static_cast<size_t>(item - first)];
}

wxString MessageListCtrl::OnGetItemText(long item, long) const {
    if (const Row* row = rowAt(item))
        return row->text;
    if (item == 0 && passedOver_ > 0)
        return wxString::Format(
            "%zu earlier messages are not listed: the list keeps the latest %zu", passedOver_,
            kKeptRows);
    return wxString();
}

int MessageListCtrl::OnGetItemImage(long item) const {
    if (const Row* row = rowAt(item))
        return row->image;
    return kCountImage;
}
