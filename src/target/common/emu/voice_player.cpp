/*
 * Records the voice clips the firmware asks for and plays them through mpg123 child processes, at
 * most eight at a time. VOICE_PlayClip notes the request and, if there is a hook and sound is on,
 * passes it to the face's start_player. PLAYER_Start collects ended children, finds the clip's
 * file, kills the newest player and spawns the next into a free slot. A slot becomes free only
 * when its child has been collected, so PLAYER_Reap must run between clips. Record, slots and
 * said-once flags all live in ps.
 */
#include "target/common/emu/voice_player.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "target.h"
#include "target/common/emu/emulator.h"
#include "target/common/emu/face.h"
#include "util.h"

extern char **environ;

namespace {

constexpr int MAX_PLAYERS = 8;
constexpr std::size_t PATH_SIZE = 256;
constexpr u32 GRACE_STEP_MS = 10;

struct Player {
    pid_t pid;     // 0: free
    bool stopped;  // by us: its status says nothing
};

struct PlayerState {
    std::array<EmuVoiceClip, EMU_VOICE_CLIPS_KEPT> clips;
    // Counts every request, also those past the end of clips, so it can exceed the array's size
    // and must be checked before it is used as an index.
    int clip_count;
    std::array<Player, MAX_PLAYERS> players;
    int newest;  // the slot of the player started last, -1: none
    bool said_no_player;
    bool said_no_clip;
    bool said_failed;
};
PlayerState ps = {{}, 0, {}, -1, false, false, false};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool ends_with_mp3(const char *name)
{
    const std::size_t n = std::strlen(name);
    return n >= 4 && name[n - 4] == '.' && ascii_lower(name[n - 3]) == 'm' && ascii_lower(name[n - 2]) == 'p' &&
           name[n - 1] == '3';
}

// For number "0007", "0007.mp3" and "0007-low.MP3" match, but "00071.mp3" does not, as a digit
// follows. Once the prefix matches, name[n] is at worst the terminator.
bool names_clip(const char *name, const char *number)
{
    const std::size_t n = std::strlen(number);
    return std::strncmp(name, number, n) == 0 && !is_digit(name[n]) && ends_with_mp3(name + n);
}

void collect(Player &p, int status)
{
    // A player killed by stop() ends by signal, which would otherwise be reported as a failure.
    const bool failed = !p.stopped && (!WIFEXITED(status) || WEXITSTATUS(status) != 0);
    if (failed && !ps.said_failed) {
        ps.said_failed = true;
        if (WIFEXITED(status))
            tfp_printf("Voice: %s ended with status %d (no sound device?)\n", PLAYER_PROGRAM, WEXITSTATUS(status));
        else
            tfp_printf("Voice: %s ended by signal %d\n", PLAYER_PROGRAM, WTERMSIG(status));
    }
    p = {};
}

// SIGKILL: a player stuck on a sound device it cannot use does not heed
// SIGTERM.
void stop(Player &p)
{
    // The slot stays taken after the kill: until waitpid collects the child, the system cannot
    // give its pid to another process.
    if (p.pid > 0 && !p.stopped) {
        kill(p.pid, SIGKILL);
        p.stopped = true;
    }
}

// A free slot; when every one is taken, the oldest player is stopped and
// waited for (it was told to end long ago).
Player &free_slot()
{
    for (Player &p : ps.players) {
        if (p.pid == 0)
            return p;
    }
    // The slot after the newest, wrapping round: with newest at 7 this is slot 0.
    Player &oldest = ps.players[(ps.newest + 1) % MAX_PLAYERS];
    // The wait below blocks, so the kill must come first or the caller could hang for the rest of
    // a clip.
    kill(oldest.pid, SIGKILL);
    int status = 0;
    waitpid(oldest.pid, &status, 0);
    // Set before collect(), which would otherwise report this kill as an error.
    oldest.stopped = true;
    collect(oldest, status);
    return oldest;
}

// Returns the child's pid, or 0 on failure, the same value that marks a free slot.
pid_t spawn(const char *path, u32 factor)
{
    char factor_text[12];
    std::snprintf(factor_text, sizeof factor_text, "%u", static_cast<unsigned>(factor));
    // argv takes pointers to non-const char, so the constant strings are copied into writable
    // arrays.
    char program[sizeof PLAYER_PROGRAM];
    char f_option[] = "-f";
    char q_option[] = "-q";
    char file[PATH_SIZE];
    std::memcpy(program, PLAYER_PROGRAM, sizeof program);
    std::snprintf(file, sizeof file, "%s", path);
    char *argv[] = {program, f_option, factor_text, q_option, file, nullptr};

    // The output is discarded, as the player's chatter is no diagnostic of ours.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The actions run in the order they were added, so standard error follows standard output to
    // /dev/null.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The tick's signal may be blocked here; the player starts with none.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    // The error comes back as the return value, not through errno.
    const int err = posix_spawnp(&pid, PLAYER_PROGRAM, &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        if (!ps.said_no_player) {
            ps.said_no_player = true;
            tfp_printf("Voice: Cannot start %s: %s\n", PLAYER_PROGRAM, std::strerror(err));
        }
        return 0;
    }
    return pid;
}

}  // namespace

bool PLAYER_FindClip(const char *dir, u16 clip, char *path, std::size_t size)
{
    // Padded to four digits, so clip 7 gives "0007"; the largest u16, 65535, needs five and the
    // terminator.
    char number[8];
    std::snprintf(number, sizeof number, "%04u", static_cast<unsigned>(clip));
    DIR *dh = opendir(dir);
    if (!dh)
        return false;
    char best[PATH_SIZE] = "";
    while (const dirent *entry = readdir(dh)) {
        // readdir returns names in no fixed order, so the smallest is kept to make the choice
        // repeatable. A name too long for best is passed over, since a cut one would name no file.
        if (names_clip(entry->d_name, number) && (!best[0] || std::strcmp(entry->d_name, best) < 0) &&
            std::strlen(entry->d_name) < sizeof best)
            std::snprintf(best, sizeof best, "%s", entry->d_name);
    }
    closedir(dh);
    if (!best[0])
        return false;
    // snprintf returns the length it needed, so a result of size or more means the path was cut.
    const int n = std::snprintf(path, size, "%s/%s", dir, best);
    return n > 0 && static_cast<std::size_t>(n) < size;
}

void PLAYER_Start(u16 clip, u32 factor)
{
    // Frees the slots of ended players first, so that free_slot() seldom has to kill and wait.
    PLAYER_Reap();
    char path[PATH_SIZE];
    if (!PLAYER_FindClip(PLAYER_CLIP_DIR, clip, path, sizeof path)) {
        if (!ps.said_no_clip) {
            ps.said_no_clip = true;
            tfp_printf("Voice: No clip %04u*.mp3 in %s (said once)\n", static_cast<unsigned>(clip), PLAYER_CLIP_DIR);
        }
        return;
    }
    // Reached only once a file is found, so a missing clip leaves the previous one playing. If
    // that slot is already free, stop() does nothing.
    if (ps.newest >= 0)
        stop(ps.players[ps.newest]);
    Player &slot = free_slot();
    const pid_t pid = spawn(path, factor);
    if (pid == 0)
        return;
    slot = {pid, false};
    ps.newest = static_cast<int>(&slot - ps.players.data());
}

void PLAYER_Reap()
{
    for (Player &p : ps.players) {
        if (p.pid == 0)
            continue;
        int status = 0;
        // Waiting for each pid by itself leaves the program's other children alone. A result of 0
        // means still running, and the slot is kept.
        const pid_t r = waitpid(p.pid, &status, WNOHANG);
        if (r == p.pid)
            collect(p, status);
        else if (r < 0 && errno == ECHILD)
            p = {};  // collected by someone else
    }
}

bool PLAYER_Running()
{
    for (const Player &p : ps.players) {
        if (p.pid != 0)
            return true;
    }
    return false;
}

void PLAYER_StopAll(u32 grace_ms)
{
    // A grace of 50 allows up to five steps of 10 ms, ending early once all players are collected;
    // 0 goes straight to the kill.
    for (u32 waited = 0; waited < grace_ms && PLAYER_Running(); waited += GRACE_STEP_MS) {
        const timespec step = {0, GRACE_STEP_MS * 1'000'000L};
        nanosleep(&step, nullptr);
        PLAYER_Reap();
    }
    for (Player &p : ps.players) {
        if (p.pid == 0)
            continue;
        kill(p.pid, SIGKILL);
        waitpid(p.pid, nullptr, 0);
        p = {};
    }
    ps.newest = -1;
}

void PLAYER_Reset()
{
    // Must come before ps is overwritten, or the pids would be lost and the children never
    // collected.
    PLAYER_StopAll(0);
    ps = {{}, 0, {}, -1, false, false, false};
}

void VOICE_PlayClip(u16 clip, u32 factor)
{
    // The first requests are kept; later ones are only counted. This happens even when sound is
    // muted or the face has no player.
    if (ps.clip_count < EMU_VOICE_CLIPS_KEPT)
        ps.clips[static_cast<std::size_t>(ps.clip_count)] = {CLOCK_getms(), clip, factor};
    // Stops at the maximum, as signed overflow is undefined.
    if (ps.clip_count < INT32_MAX)
        ps.clip_count++;
    if (EMU_Face().start_player && !EMU_SoundMuted())
        EMU_Face().start_player(clip, factor);
}

int EMU_VoiceClipCount()
{
    return ps.clip_count;
}

EmuVoiceClip EMU_VoiceClip(int i)
{
    // The count can pass the number kept, so both limits are checked; outside them the caller gets
    // an empty clip.
    if (i < 0 || i >= ps.clip_count || i >= EMU_VOICE_CLIPS_KEPT)
        return {};
    return ps.clips[static_cast<std::size_t>(i)];
}
