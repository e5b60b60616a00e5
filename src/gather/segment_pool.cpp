/*
 * Worker threads take jobs from one shared index and download each into its file, decrypting on
 * the way when the job has a key, while the calling thread prints progress and waits for the last
 * worker to leave. The counters and the first error sit in a PoolState under its lock, and a
 * worker that ends a job or leaves wakes the caller. Retries happen inside fetch(), so an error
 * that reaches the worker loop ends the run: no further job is handed out, and run() rethrows it
 * once the threads are joined.
 */
#include "segment_pool.h"

#include <QDir>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "aes128_decryptor.h"
#include "core/console.h"
#include "core/pause.h"
#include "hls_fetch.h"

namespace gather {

namespace {

const std::string kSegmentAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/80.0.3987.162 Safari/537.36";

QString megabytes(qint64 bytes) {
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

// What the workers share with the thread that prints progress.
struct PoolState {
    std::mutex lock;
    std::condition_variable changed;
    std::size_t next = 0;
    std::size_t done = 0;
    int percent = -1;
    qint64 bytes = 0;
    int running_workers = 0;
    std::exception_ptr failure;
    std::atomic<bool> stop{false};
};

}  // namespace

qint64 SegmentPool::fetch(const SegmentJob& job, const std::atomic<bool>& stop) const {
    for (int attempt = 0;; ++attempt) {
        try {
            if (job.key.isEmpty())
                return fetch_to_file(job.url, job.path, {{"User-Agent", kSegmentAgent}}, job.range);
            // A fresh cipher for every try: a broken transfer leaves the old one mid-stream.
            Aes128Decryptor decryptor(job.key, job.iv);
            return fetch_to_file(job.url, job.path, {{"User-Agent", kSegmentAgent}}, job.range,
                                 [&decryptor](const char* data, std::size_t size, bool last) {
                                     // The call marked last feeds no bytes to the cipher; it only
                                     // collects what finish() still has to give.
                                     return last ? decryptor.finish() : decryptor.update(data, size);
                                 });
        } catch (const DecryptError&) {
            // The same bytes would not decrypt the next time either.
            throw;
        } catch (const std::exception&) {
            // With retries at 3 a job gets up to four transfers. Once another job has raised stop,
            // the next failure is final, so the run does not sit through the remaining pauses.
            if (attempt >= options_.retries || stop) throw;
        }
        // The pause doubles with each failure: once, twice, then four times retry_pause.
        core::pause(options_.retry_pause * (1 << attempt));
    }
}

void SegmentPool::run(const std::vector<SegmentJob>& jobs,
                      const std::function<void(const SegmentJob&)>& on_fetched) const {
    // An empty list would give std::clamp below an upper bound under its lower one, which is
    // undefined.
    if (jobs.empty()) return;
    PoolState state;
    // A setting of 0 still gives one worker, and 8 workers for 3 jobs become 3.
    const int workers = std::clamp(options_.parallel, 1, static_cast<int>(jobs.size()));
    // Set before any thread starts, so the waiting loop below cannot see 0 too early.
    state.running_workers = workers;
    auto work = [&] {
        for (;;) {
            std::size_t index;
            {
                std::lock_guard guard(state.lock);
                if (state.stop || state.next >= jobs.size()) break;
                index = state.next++;
            }
            const SegmentJob& job = jobs[index];
            print_console(QStringLiteral("正在下载：") + QDir::toNativeSeparators(job.path));
            try {
                const qint64 bytes = fetch(job, state.stop);
                // Called without the lock, so calls from several workers may overlap. An exception
                // from it counts as a failure of the job.
                if (on_fetched) on_fetched(job);
                std::lock_guard guard(state.lock);
                ++state.done;
                state.bytes += bytes;
                const int percent = static_cast<int>(100 * state.done / jobs.size());
                // Called under the lock, so percentages arrive one at a time and in order. With
                // 300 jobs, the 3rd reports 1 and the 4th and 5th report nothing.
                if (percent != state.percent && options_.on_percent) options_.on_percent(percent);
                state.percent = percent;
            } catch (...) {
                // Unwinding has already released a guard taken in the try block, so locking again
                // cannot deadlock.
                std::lock_guard guard(state.lock);
                if (!state.failure) state.failure = std::current_exception();
                state.stop = true;
            }
            state.changed.notify_all();
        }
        std::lock_guard guard(state.lock);
        --state.running_workers;
        state.changed.notify_all();
    };
    // Declared after state and work, so even when an exception leaves run() the threads are joined
    // before what they refer to is destroyed.
    std::vector<std::jthread> threads;
    for (int i = 0; i < workers; ++i) threads.emplace_back(work);

    const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(options_.progress_interval, 0.01)));
    auto next_line = std::chrono::steady_clock::now() + interval;
    std::unique_lock guard(state.lock);
    while (state.running_workers > 0) {
        state.changed.wait_until(guard, next_line);
        // The wait also ends on a worker's notify, so the clock decides whether a line is due.
        if (state.running_workers > 0 && std::chrono::steady_clock::now() >= next_line) {
            print_console(
                QStringLiteral("下载进度：%1/%2 个片段，%3")
                    .arg(QString::number(state.done), QString::number(jobs.size()), megabytes(state.bytes)));
            next_line = std::chrono::steady_clock::now() + interval;
        }
    }
    guard.unlock();
    // After the join no thread can write failure any more, so it is read without the lock.
    threads.clear();
    if (state.failure) std::rethrow_exception(state.failure);
}

}  // namespace gather
