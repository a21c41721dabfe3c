// The vxfps-backend program end to end on loopback: start, serve, stop on SIGTERM; its help and
// its refusal to start without the secret.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <regex>

#include "accounts/protocol/protocol.h"

namespace {

const std::string kProgram = std::string(VXFPS_BINARY_DIR) + "/bin/vxfps-backend";

struct Child {
  // Wait needs the process id to collect the exit status.
  pid_t pid = -1;
  FILE* out = nullptr;  // the child's stdout and stderr
};

// Starts the program with the arguments; `secret` set puts it into the environment.
Child Spawn(const std::vector<std::string>& arguments, const char* secret) {
  int pipeEnds[2];
  EXPECT_EQ(pipe(pipeEnds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // Both streams share one pipe, so a test can look for a message without knowing which stream
    // carries it.
    dup2(pipeEnds[1], STDOUT_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    close(pipeEnds[0]);
    // Without a secret the variable is removed, so one set in the environment of the test run
    // cannot reach the child.
    if (secret) setenv("VXFPS_BACKEND_SECRET", secret, 1);
    else unsetenv("VXFPS_BACKEND_SECRET");
    // execv wants pointers to non-const characters and a null pointer at the end. The strings
    // outlive the call, as kProgram and the arguments stay in scope.
    std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(kProgram.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream buffers that the
    // child has copied from the test program.
    _exit(127);
  }
  // While the parent held the write end open, reading would never come to an end of file, and
  // ReadAll would hang.
  close(pipeEnds[1]);
  return {pid, fdopen(pipeEnds[0], "r")};
}

// Returns the line with its newline. A line over 511 characters comes in pieces, and an empty text
// means the end of the output.
std::string ReadLine(FILE* in) {
  std::array<char, 512> buffer{};
  return fgets(buffer.data(), buffer.size(), in) ? std::string(buffer.data()) : std::string();
}

std::string ReadAll(FILE* in) {
  std::string text;
  // A blank line still holds its newline, so the loop stops only when the child's end of the pipe
  // is closed.
  for (std::string line; !(line = ReadLine(in)).empty();) text += line;
  return text;
}

// Call it after reading the output, since a child blocked on a full pipe would not exit. Death by
// a signal gives -1, so the 0 expected after SIGTERM means that the program handled the signal.
int Wait(const Child& child) {
  int status = 0;
  waitpid(child.pid, &status, 0);
  fclose(child.out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Executable : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("vxfps-backend-exe-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(Executable, ServesOnLoopbackAndStopsOnSigterm) {
  // The file ends in a newline but the digest below is made without one, so the registration
  // succeeds only if the newline is not taken as part of the secret.
  std::ofstream(folder_ / "secret") << "file-secret\n";
  // Port 0 lets the system choose a free port, which is then read from the first line of output.
  Child child = Spawn({"--port", "0", "--db", (folder_ / "b.db").string(), "--secret-file",
                       (folder_ / "secret").string(), "--game-version", "9.9", "--password-cost", "minimum"},
                      nullptr);
  std::string line = ReadLine(child.out);
  std::smatch match;
  ASSERT_TRUE(std::regex_search(line, match, std::regex(R"(^listening on http://127\.0\.0\.1:(\d+))"))) << line;
  httplib::Client client("127.0.0.1", std::stoi(match[1]));
  auto init = client.Get("/vx_Init.php");
  ASSERT_TRUE(init);
  EXPECT_EQ(init->body, "127.0.0.1|9.9");
  httplib::Params registration = {{"name", "ann"}, {"nick", "Ann"}, {"password", "pw123"}, {"kills", "0"},
                                  {"deaths", "0"}, {"score", "0"}, {"coins", "0"}, {"email", "none"},
                                  {"multiemail", "0"}, {"emailVerification", "1"}, {"uIP", "x"},
                                  {"hash", account_protocol::RequestDigest("annpw123", "file-secret")}};
  EXPECT_EQ(client.Post("/vx_Register.php", registration)->body, "success");
  EXPECT_EQ(client.Post("/vx_Login.php", httplib::Params{{"name", "ann"}, {"password", "pw123"}})->body.rfind("success|ann|Ann", 0), 0u);
  kill(child.pid, SIGTERM);
  std::string log = ReadAll(child.out);
  EXPECT_EQ(Wait(child), 0);
  EXPECT_NE(log.find("shutting down on SIGTERM"), std::string::npos) << log;
  // The password went through two requests and the secret was read from its file; neither may turn
  // up in the log.
  EXPECT_EQ(log.find("pw123"), std::string::npos);
  EXPECT_EQ(log.find("file-secret"), std::string::npos);
}

TEST_F(Executable, RefusesToStartWithoutTheSecret) {
  Child child = Spawn({"--port", "0", "--db", (folder_ / "b.db").string()}, nullptr);
  std::string output = ReadAll(child.out);
  EXPECT_EQ(Wait(child), 2);
  EXPECT_NE(output.find("VXFPS_BACKEND_SECRET"), std::string::npos) << output;
  // The refusal must come before the database is opened, so that a failed start leaves no file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "b.db"));
}

TEST_F(Executable, HelpNamesEveryFlag) {
  Child child = Spawn({"--help"}, nullptr);
  std::string help = ReadAll(child.out);
  EXPECT_EQ(Wait(child), 0);
  // Besides flags, the list holds the loopback address and the name of the environment variable,
  // which the help must mention too.
  for (const char* flag : {"--bind", "127.0.0.1", "--port", "--db", "--secret-file", "VXFPS_BACKEND_SECRET",
                           "--game-version", "--tls-cert", "--tls-key", "--log-level"})
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
}

}  // namespace
