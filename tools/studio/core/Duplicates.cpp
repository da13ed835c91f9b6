/*
 * Finds files with identical bytes in three passes. First, file sizes from metadata. Second,
 * hashing only the files whose size occurs more than once, spread over threads by HashAll. Third,
 * grouping by size plus hash. Cancellation is a callable checked before each chunk and after
 * hashing: FindDuplicates reads it from an optional atomic flag, FindDuplicatesInBackground from
 * its QPromise.
 */
#include "core/Duplicates.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace tessaviro::studio {
namespace {

using Cancelled = std::function<bool()>;

// The file's bytes hashed, or an empty array when it cannot be read (or the work was
// cancelled halfway).
QByteArray ContentHash(const QString& path, const Cancelled& cancelled) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Read in 1 MiB chunks with cancel checked before each read, so a large file stops within one
    // chunk. An empty result means failure, yet a zero-byte file still gets the full 32-byte
    // digest, so two empty files do group.
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        if (cancelled()) {
            return {};
        }
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got < 0) {
            return {};
        }
        if (got == 0) {
            break;
        }
        hash.addData(QByteArrayView(chunk.constData(), got));
    }
    return hash.result();
}

// Hashes of the files at these indices, on up to one thread per core.
std::vector<QByteArray> HashAll(const QStringList& paths, const std::vector<int>& indices,
                                const Cancelled& cancelled) {
    std::vector<QByteArray> hashes(indices.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic counter gives each index to exactly one worker, and each worker writes only
        // its own hashes[i], so no lock is needed.
        for (size_t i = next++; i < indices.size(); i = next++) {
            hashes[i] = ContentHash(paths[indices[i]], cancelled);
        }
    };
    // Never more threads than files: 8 cores and 3 candidates give 3.
    const int threads = std::clamp(QThread::idealThreadCount(), 1, static_cast<int>(indices.size()));
    if (threads <= 1) {
        work();
        return hashes;
    }
    QThreadPool pool;
    // The pool gets threads - 1 workers because this thread is the last one. waitForDone must come
    // before returning, since work captures locals by reference.
    pool.setMaxThreadCount(threads - 1);
    for (int t = 1; t < threads; ++t) {
        pool.start(work);
    }
    work(); // this thread takes its share too
    pool.waitForDone();
    return hashes;
}

std::vector<DuplicateGroup> Find(const QStringList& paths, const Cancelled& cancelled) {
    // Only files of a size another file shares can be copies: most are ruled out by a
    // look at the directory, without reading them.
    std::map<qint64, std::vector<int>> bySize;
    for (int i = 0; i < paths.size(); ++i) {
        const QFileInfo info(paths[i]);
        // Directories and missing paths are never candidates, so they appear in no group.
        if (info.isFile()) {
            bySize[info.size()].push_back(i);
        }
    }
    std::vector<int> candidates;
    for (const auto& [size, indices] : bySize) {
        if (indices.size() > 1) {
            candidates.insert(candidates.end(), indices.begin(), indices.end());
        }
    }
    const std::vector<QByteArray> hashes = HashAll(paths, candidates, cancelled);
    if (cancelled()) {
        return {};
    }
    // Unreadable or cancelled files (empty hash) are left out. Size is part of the key next to the
    // hash.
    std::map<std::pair<qint64, QByteArray>, DuplicateGroup> byContent;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (!hashes[i].isEmpty()) {
            byContent[{QFileInfo(paths[candidates[i]]).size(), hashes[i]}].push_back(candidates[i]);
        }
    }
    std::vector<DuplicateGroup> groups;
    for (auto& [content, indices] : byContent) {
        if (indices.size() > 1) {
            // Indices are sorted within each group, then groups by their first index, so the
            // output follows the input order.
            std::sort(indices.begin(), indices.end());
            groups.push_back(std::move(indices));
        }
    }
    std::sort(groups.begin(), groups.end(),
              [](const auto& a, const auto& b) { return a.front() < b.front(); });
    return groups;
}

} // namespace

std::vector<DuplicateGroup> FindDuplicates(const QStringList& paths, const std::atomic<bool>* cancel) {
    // A null cancel pointer means the work is never cancelled.
    return Find(paths, [cancel] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); });
}

QFuture<std::vector<DuplicateGroup>> FindDuplicatesInBackground(const QStringList& paths) {
    auto promise = std::make_shared<QPromise<std::vector<DuplicateGroup>>>();
    QFuture<std::vector<DuplicateGroup>> future = promise->future();
    promise->start();
    // The task shares ownership of the promise, which keeps it alive after this function returns;
    // paths is captured by value.
    QThreadPool::globalInstance()->start([promise, paths] {
        auto groups = Find(paths, [&promise] { return promise->isCanceled(); });
        // A cancelled run adds no result, but finish is called either way so the future completes.
        if (!promise->isCanceled()) {
            promise->addResult(std::move(groups));
        }
        promise->finish();
    });
    return future;
}

} // namespace tessaviro::studio
