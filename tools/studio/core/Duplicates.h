#pragma once

#include <QFuture>
#include <QStringList>
#include <atomic>
#include <vector>

namespace tessaviro::studio {

// Files of one content: indices into the list asked about, in ascending order.
using DuplicateGroup = std::vector<int>;

// Which files of the list have exactly the same bytes, as groups of two or more
// indices, ordered by their first index. Files are compared by size first and only
// files of a shared size are read and hashed (on several threads when there are many).
// The same path given twice counts as a duplicate of itself; files that cannot be read
// are in no group. Stops early, with no groups, when cancel is raised.
std::vector<DuplicateGroup> FindDuplicates(const QStringList& paths,
                                           const std::atomic<bool>* cancel = nullptr);

// The same, run off the calling thread (on Qt's global pool). Cancelling the future stops
// the work between files.
QFuture<std::vector<DuplicateGroup>> FindDuplicatesInBackground(const QStringList& paths);

} // namespace tessaviro::studio
