#include "MemoHighlight.h"

#include "dataset/ResultSet.h"
#include "widgets/DataSource.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <cstring>

namespace {

// How far outside the shown part a stretch may begin or end and still be marked.
constexpr std::size_t kMargin = 64 * 1024;

}  // namespace

MemoHighlight::MemoHighlight(QPlainTextEdit* memo, const widgets::DataSource& source,
                             std::string field, QObject* parent)
    : QObject(parent), memo_(memo), source_(&source), fieldName_(std::move(field)) {
    connect(source_, &widgets::DataSource::rowShown, this,
            [this](std::optional<std::size_t> row) { rowShown(row); });
    connect(memo_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!whole_)
            apply();
    });
    viewport_ = memo_->viewport();
    viewport_->installEventFilter(this);
}

void MemoHighlight::setFilter(const std::string& filter) {
    filter_ = filter;
    match_ = LikeMatch(filter_);
    apply();
}

bool MemoHighlight::eventFilter(QObject* watched, QEvent* event) {
    // The viewport still sends events while the memo around it is destroyed:
    // look at the memo only for a resize, which never comes then.
    if (event->type() == QEvent::Resize && watched == viewport_ && !whole_)
        apply();
    return QObject::eventFilter(watched, event);
}

void MemoHighlight::rowShown(std::optional<std::size_t> row) {
    crlf_.clear();
    whole_ = true;
    set_ = source_->dataSet();
    row_.reset();
    field_ = set_ != nullptr ? set_->fieldIndex(fieldName_) : -1;
    if (row && field_ >= 0) {
        row_ = row;
        const std::string_view text = set_->text(*row_, field_);
        for (const char* p = text.data(); p != nullptr;) {
            const auto left = static_cast<std::size_t>(text.data() + text.size() - p);
            p = static_cast<const char*>(std::memchr(p, '\r', left));
            if (p == nullptr)
                break;
            if (p + 1 < text.data() + text.size() && p[1] == '\n')
                crlf_.push_back(static_cast<std::size_t>(p - text.data()));
            ++p;
        }
        whole_ = text.size() <= kWhole;
    }
    apply();
}

int MemoHighlight::memoPosition(std::size_t byte) const {
    // Every pair that starts before the byte counts one less; an LF is where its CR is.
    const auto pairs = std::lower_bound(crlf_.begin(), crlf_.end(), byte) - crlf_.begin();
    return static_cast<int>(byte - static_cast<std::size_t>(pairs));
}

std::size_t MemoHighlight::bytePosition(int position) const {
    // The pair k starts at memo position crlf_[k] - k.
    std::size_t low = 0, high = crlf_.size();
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (static_cast<long long>(crlf_[mid]) - static_cast<long long>(mid) < position)
            low = mid + 1;
        else
            high = mid;
    }
    return static_cast<std::size_t>(position) + low;
}

void MemoHighlight::apply() {
    QList<QTextEdit::ExtraSelection> selections;
    // The set tells its listeners one by one: it may have closed before the
    // data source has heard of it.
    if (match_.empty() || !row_ || !set_->active() || *row_ >= set_->recordCount()) {
        memo_->setExtraSelections(selections);
        return;
    }
    const std::string_view text = set_->text(*row_, field_);
    std::vector<LikeMatch::Range> ranges;
    if (whole_) {
        ranges = match_.find(text);
    } else {
        const QRect shown = memo_->viewport()->rect();
        const std::size_t first =
            bytePosition(memo_->cursorForPosition(shown.topLeft()).position());
        const std::size_t last =
            bytePosition(memo_->cursorForPosition(shown.bottomRight()).position()) + 1;
        const std::size_t margin = kMargin + filter_.size();
        ranges = match_.find(text, first > margin ? first - margin : 0, last, last + margin);
    }

    QTextCharFormat marked;
    marked.setBackground(QColor(255, 255, 0));
    marked.setForeground(Qt::black);
    const int end = memo_->document()->characterCount() - 1;
    for (const LikeMatch::Range& r : ranges) {
        QTextEdit::ExtraSelection s;
        s.cursor = QTextCursor(memo_->document());
        s.cursor.setPosition(std::min(memoPosition(r.begin), end));
        s.cursor.setPosition(std::min(memoPosition(r.end), end), QTextCursor::KeepAnchor);
        s.format = marked;
        selections.push_back(s);
    }
    memo_->setExtraSelections(selections);
}
