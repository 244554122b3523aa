/*
 * Runs other programs for the benchmark and measures them. Both ways of running go through Spawn,
 * which forks, lets Exec wire up the descriptors and hands back the process and the reading end of
 * its output pipe. RunChild then drains that pipe up to a deadline, reaps the child and fills in
 * the result, while TBackgroundChild reads a single line and keeps the process until its
 * destructor ends it.
 */
#include "u_bench_child.h"

#include "support/u_exceptions.h"

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The child side of a fork: only async-signal-safe calls until exec.
[[noreturn]] void Exec(char *const *argv, int output, const char *input, const char *errorLog)
{
    // Nothing of the benchmark outlives it, even when it is interrupted.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Failures before the exec end with 126 and a failed exec with 127, as in a shell, so the
    // parent sees them as ordinary exit codes.
    if (input) {
        const int file = ::open(input, O_RDONLY);
        if (file < 0 || ::dup2(file, STDIN_FILENO) < 0)
            ::_exit(126);
    }
    if (errorLog) {
        const int file = ::open(errorLog, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || ::dup2(file, STDERR_FILENO) < 0)
            ::_exit(126);
    }
    // dup2 clears the close-on-exec flag on the copy, so standard output survives the exec while
    // both original pipe ends close by themselves.
    if (::dup2(output, STDOUT_FILENO) < 0)
        ::_exit(126);
    ::execvp(argv[0], argv);
    ::_exit(127);
}

// Starts the command with its standard output on a pipe; returns the child and the pipe's reading end.
std::pair<pid_t, int> Spawn(const QStringList &command, const TChildOptions &options)
{
    // Everything that allocates happens before the fork, because the child may not allocate. The
    // vectors own the bytes that argv points to and must live until the exec.
    std::vector<QByteArray> arguments;
    for (const QString &argument : command)
        arguments.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray input = QFile::encodeName(options.Input);
    const QByteArray errorLog = QFile::encodeName(options.ErrorLog);

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        throw Exception(QStringLiteral("pipe: %1").arg(qt_error_string(errno)));
    const pid_t pid = ::fork();
    if (pid < 0)
        throw Exception(QStringLiteral("fork: %1").arg(qt_error_string(errno)));
    if (pid == 0)
        Exec(argv.data(), pipe[1], input.isEmpty() ? nullptr : input.constData(),
             errorLog.isEmpty() ? nullptr : errorLog.constData());
    ::close(pipe[1]);
    // The parent has just closed its writing end; as long as it held one, reading would never
    // reach the end of the output.
    return {pid, pipe[0]};
}

// Reads from the descriptor until its end or the deadline (a negative one waits for ever); false when
// the deadline came first.
bool ReadUntilEnd(int descriptor, QByteArray &into, const QElapsedTimer &clock, qint64 deadlineMs)
{
    char buffer[4096];
    for (;;) {
        int wait = -1;
        if (deadlineMs >= 0) {
            const qint64 left = deadlineMs - clock.elapsed();
            if (left <= 0)
                return false;
            // Capped at a second, so the value fits an int; the loop then works out the remaining
            // time again.
            wait = int(std::min<qint64>(left, 1000));
        }
        pollfd waiting{descriptor, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, wait);
        if (ready < 0 && errno != EINTR)
            return true;
        // Nothing ready or a signal: go round again, which also checks the deadline.
        if (ready <= 0)
            continue;
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return true;
        into.append(buffer, count);
    }
}

double Seconds(const timeval &time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

} // namespace

QString TChildRun::LastLine() const
{
    const QStringList lines = Output.trimmed().split(QLatin1Char('\n'));
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

TChildRun RunChild(const QStringList &command, const TChildOptions &options)
{
    QElapsedTimer clock;
    clock.start();
    const auto [pid, output] = Spawn(command, options);
    QByteArray text;
    TChildRun run;
    run.TimedOut =
        !ReadUntilEnd(output, text, clock, options.TimeoutSeconds > 0 ? qint64(options.TimeoutSeconds) * 1000 : -1);
    ::close(output);
    // The kill comes before the wait below, which would otherwise last as long as the child does.
    if (run.TimedOut)
        ::kill(pid, SIGKILL);

    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.WallSeconds = double(clock.nsecsElapsed()) / 1e9;
    run.Output = QString::fromUtf8(text);
    run.CpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    run.PeakKiB = usage.ru_maxrss;
    // A child ended by a signal has no exit code and keeps the default of -1.
    if (WIFEXITED(status))
        run.ExitCode = WEXITSTATUS(status);
    run.Succeeded = !run.TimedOut && WIFEXITED(status) && run.ExitCode == 0;
    return run;
}

TBackgroundChild::TBackgroundChild(const QStringList &command)
{
    std::tie(FPid, FOutput) = Spawn(command, {});
    QByteArray line;
    char c = 0;
    // Blocks until the program prints a newline or closes its output. Reading byte by byte takes
    // nothing beyond that line.
    while (::read(FOutput, &c, 1) == 1 && c != '\n')
        line.append(c);
    FFirstLine = QString::fromUtf8(line).trimmed();
}

TBackgroundChild::~TBackgroundChild()
{
    ::kill(FPid, SIGTERM);
    int status = 0;
    while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(FOutput);
}
