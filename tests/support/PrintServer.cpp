// A private cupsd for printing tests: its own server root, spool and socket under the test's temporary folder.
#include "tests/support/PrintServer.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/TestHome.h"

// Runs a cupsd of its own for a test and reads back what its queues printed. start() builds the
// folder tree and configuration, spawns the scheduler and points this process at its socket;
// addQueue() then makes queues that print to files, which output() reads, while finishedJobs()
// asks the server for titles. Administration goes through the CUPS command line tools by way of
// admin(). stop() ends the scheduler, puts the previous server setting back and removes the tree.
extern char** environ;

namespace tomelo::test {
namespace {

// A driver whose one filter passes the document through unchanged: the device file holds what was printed.
constexpr const char* kPassThroughDriver = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "FILEOUT.PPD"
*Manufacturer: "Test"
*Product: "(File)"
*ModelName: "File output"
*ShortNickName: "File output"
*NickName: "File output"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsVersion: 2.4
*cupsFilter: "application/pdf 0 gziptoany"
*cupsFilter: "application/octet-stream 0 gziptoany"
*cupsFilter: "text/plain 0 gziptoany"
*OpenUI *PageSize: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
)ppd";

// A file that cannot be opened gives an empty string, which output() relies on while the device
// file does not exist yet.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const char* kScheduler = "/usr/sbin/cupsd";

}  // namespace

bool PrivatePrintServer::start() {
  if (access(kScheduler, X_OK) != 0) {
    error_ = "cupsd is not installed (tools/deps.sh installs cups)";
    return false;
  }
  // The scheduler's filters run as its own user (lp, when the tests run as root): they must reach the spool,
  // which the test's private temporary folder would not let them. A folder of its own, removed at the stop.
  std::string folder = "/tmp/tomelo-cups-XXXXXX";
  if (!mkdtemp(folder.data())) {
    error_ = "no folder for cupsd";
    return false;
  }
  // mkdtemp creates the folder with mode 0700, which would shut out the filters' user.
  chmod(folder.c_str(), 0755);
  root_ = folder;
  for (const char* sub : {"/conf", "/spool", "/cache", "/state", "/tmp", "/log", "/out"}) mkdir((root_ + sub).c_str(), 0755);
  // The scheduler's filters run as another user: they must write the device files and the temporary files.
  chmod((root_ + "/out").c_str(), 01777);
  // A chmod is needed because the umask trims the mode given to mkdir. The sticky bit lets every
  // user create files here but not remove those of others.
  chmod((root_ + "/tmp").c_str(), 01777);
  outputs_ = root_ + "/out";
  socket_ = root_ + "/cups.sock";
  // The temporary stream closes at the end of the statement, so the file is complete before cupsd
  // starts. Authentication is off, so lpadmin and cupsreject run without asking for a password.
  std::ofstream(root_ + "/conf/cupsd.conf") << "Listen " << socket_ << "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                                            << "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                                            << "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                            << "    Allow all\n  </Limit>\n</Policy>\n";
  std::ofstream(root_ + "/conf/cups-files.conf")
      << "ServerRoot " << root_ << "/conf\nRequestRoot " << root_ << "/spool\nCacheDir " << root_ << "/cache\nStateDir "
      << root_ << "/state\nTempDir " << root_ << "/tmp\nErrorLog " << root_ << "/log/error_log\nAccessLog " << root_
      << "/log/access_log\nPageLog " << root_ << "/log/page_log\nFileDevice Yes\n";
  std::ofstream(root_ + "/driver.ppd") << kPassThroughDriver;
  const std::string conf = root_ + "/conf/cupsd.conf", files = root_ + "/conf/cups-files.conf";
  // With -f the scheduler stays in the foreground, so pid_ is the scheduler itself and stop() can
  // signal and wait for it.
  const char* argv[] = {kScheduler, "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, (root_ + "/log/stderr").c_str(), O_WRONLY | O_CREAT, 0600);
  const int failed = posix_spawn(&pid_, kScheduler, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number and may leave pid_ undefined, so it is reset. The folder
  // remains until stop() or the destructor removes it.
  if (failed) {
    pid_ = -1;
    error_ = "cupsd would not start";
    return false;
  }
  const char* before = std::getenv("CUPS_SERVER");
  // Unset and empty are different states, so the flag is kept beside the value for stop() to
  // restore the right one.
  hadServer_ = before != nullptr;
  previousServer_ = before ? before : "";
  setenv("CUPS_SERVER", socket_.c_str(), 1);
  // The variable reaches child programs; this call directs libcups inside this process.
  cupsSetServer(socket_.c_str());
  // Ready once it answers a request, within ten seconds.
  for (int waited = 0; waited < 10000; waited += 50) {
    // The socket file can exist before the server answers, so lpstat has to succeed as well.
    if (access(socket_.c_str(), F_OK) == 0 && admin("/usr/bin/lpstat", "-r") == 0) return true;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The logs are read before stop() deletes them with the folder.
  error_ = "cupsd did not answer: " + readFile(root_ + "/log/stderr") + readFile(root_ + "/log/error_log");
  stop();
  return false;
}

// May be called repeatedly, as the destructor does: pid_ and root_ are reset, so a second call
// finds nothing to end or remove. The wait comes before the removal so that the scheduler no
// longer writes into the tree. TOMELO_KEEP_TEST_HOME keeps the folder for inspection.
void PrivatePrintServer::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    if (hadServer_) setenv("CUPS_SERVER", previousServer_.c_str(), 1);
    else unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
  }
  if (!root_.empty() && !std::getenv("TOMELO_KEEP_TEST_HOME")) removeTree(root_);
  root_.clear();
}

// Gives the exit code, or -1 if the shell did not exit normally. The arguments reach the shell
// unquoted, which lets output() append a pipe; names must therefore be plain words.
int PrivatePrintServer::admin(const std::string& program, const std::string& arguments) const {
  const std::string line = "CUPS_SERVER='" + socket_ + "' " + program + " " + arguments + " >/dev/null 2>&1";
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PrivatePrintServer::addQueue(const std::string& name, bool asDefault) {
  if (admin("/usr/sbin/lpadmin", "-p " + name + " -E -v file://" + outputs_ + "/" + name + ".prn -P " + root_ + "/driver.ppd") != 0)
    return false;
  return !asDefault || admin("/usr/sbin/lpadmin", "-d " + name) == 0;
}

bool PrivatePrintServer::refuseJobs(const std::string& name) { return admin("/usr/sbin/cupsreject", name) == 0; }

std::string PrivatePrintServer::output(const std::string& name) const {
  const std::string path = outputs_ + "/" + name + ".prn";
  std::string bytes;
  // A job is done when its file stops growing and the queue has nothing left.
  for (int waited = 0; waited < 5000; waited += 50) {
    bytes = readFile(path);
    // The pipeline's status is grep's: 0 while lpstat still lists a job, nonzero once the list is
    // empty.
    if (!bytes.empty() && admin("/usr/bin/lpstat", "-o " + name + " | grep -q .") != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Read again, because the last bytes may have arrived between the read in the loop and the queue
  // check. After a timeout this is whatever the file holds, perhaps nothing.
  return readFile(path);
}

std::vector<std::string> PrivatePrintServer::finishedJobs(const std::string& name, size_t expected) const {
  std::vector<std::string> titles;
  for (int waited = 0; waited < 5000; waited += 50) {
    titles.clear();
    cups_job_t* jobs = nullptr;
    // The 0 asks for the jobs of all users. CUPS counts cancelled and aborted jobs as completed
    // too.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.c_str(), 0, CUPS_WHICHJOBS_COMPLETED);
    std::vector<std::pair<int, std::string>> byId;
    for (int i = 0; i < count; ++i) byId.push_back({jobs[i].id, jobs[i].title ? jobs[i].title : ""});
    cupsFreeJobs(count, jobs);
    // Job ids grow with each submission, so sorting by id puts the oldest first.
    std::sort(byId.begin(), byId.end());
    for (auto& job : byId) titles.push_back(job.second);
    if (titles.size() >= expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return titles;
}

}  // namespace tomelo::test
