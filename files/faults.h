// The file layer's test seams: failures that a system gives seldom and
// never on demand, and the console event that Windows raises on a thread of
// its own, so that tests can see the file layer handle them. Outside files/
// only tests include this header; the programs leave every seam at its
// default.

#ifndef SCREEN_ENCODER_FILES_FAULTS_H
#define SCREEN_ENCODER_FILES_FAULTS_H

namespace files {

struct injected_faults {
  int close_error = 0;                   // every close of a file written fails so
  int backup_error = 0;                  // the link to a pair's old first file fails so
  int copy_error = 0;                    // a copy of a pair's old first file fails so
  int mode_error = 0;                    // giving that copy its original's mode fails so
  int second_replace_error = 0;          // putting a pair's second file in place fails so
  int put_back_error = 0;                // a roll-back's rename of the first file's old
                                         // version back fails so
  int new_back_error = 0;                // then its rename of the new one back fails so
  int zero_writes = 0;                   // this many writes take no byte, as a full device may
  void (*between_replaces)() = nullptr;  // runs between a pair's two replaces
  // The system shows nothing of a process but whether it runs: on POSIX no
  // /proc is read, as where there is none or it hides other users'
  // processes (hidepid=2), and only kill(pid, 0) tells; on Windows
  // OpenProcess is denied where it would be given, as to another user's
  // process.
  bool processes_hidden = false;
  // Runs before each call that changes a file: a create, a write, a link,
  // a rename or a remove, the removes of the cleanup on a fatal event too.
  void (*before_each_change)() = nullptr;
};
extern injected_faults test_faults;

// Calls, on the calling thread, what Windows calls on a thread of its own
// when a console event (Ctrl-C, say) would end the process: it
// waits until no commit or staging holds the files, removes the staged
// files, and from then on holds the files for ever, since the process is
// about to end. Does nothing on POSIX, where signals take that part.
// Returns: true when the system would then end the process, as it would
// have without the handler.
bool console_event_for_tests();

}  // namespace files

#endif  // SCREEN_ENCODER_FILES_FAULTS_H
