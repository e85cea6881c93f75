// Runs one file-writing operation of the program on a directory prepared by the fault tests,
// under the fault shim. The exit code tells what the operation reported (0 done, 3 failure
// reported); stdout carries what the parent compares with a run without faults.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "app/constants.h"
#include "app/settings_store.h"
#include "ui/main/startup.h"
#include "conversion_fixture.h"
#include "dictionary/dictionary.h"
#include "dictionary/ken_all.h"
#include "document/document_file.h"
#include "lookup/lookup.h"
#include "reliability/fault_cases.h"
#include "text/text.h"

using namespace kirimo;

namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Takes the first button of every question (so the index build is accepted) and prints what it
// shows.
kirimo::testing::FakeUserPort PrintingPort() {
  kirimo::testing::FakeUserPort port;
  port.onMessage = [](const kirimo::testing::AskedMessage& asked) { std::cout << "message: " << ToUtf8(asked.text) << "\n"; };
  return port;
}

int SaveDocument(const std::string& dir) {
  std::string reason;
  const bool ok = WriteFileReplacing(FromUtf8(dir + "/" + reliability::kDocumentName), reliability::NewDocument(), reason);
  return ok ? 0 : 3;
}

// The same save over a document that has a second hard link (kLinkName).
int SaveLinkedDocument(const std::string& dir) {
  std::string reason, note;
  const bool ok = WriteFileReplacing(FromUtf8(dir + "/" + reliability::kDocumentName), reliability::NewDocument(), reason,
                                     nullptr, &note);
  if (ok) std::cout << "note: " << note << "\n";
  return ok ? 0 : 3;
}

int WriteSettingsFile(const std::string& dir) {
  const ProgramPaths paths = PortablePaths(FromUtf8(dir));
  return WriteSettings(reliability::NewSettings(dir), paths) ? 0 : 3;
}

// Start-up (settings read, dictionary restored, indexes built), the first lookup as the main
// window makes it, a changed setting, and the shutdown: every file step of a first session.
int Session(const std::string& dir) {
  const ProgramPaths paths = PortablePaths(FromUtf8(dir));
  Settings settings;
  kirimo::testing::FakeUserPort port = PrintingPort();
  Dictionary dictionary;
  const StartUpVerdict verdict = StartUp(settings, paths, port, dictionary, 400, 573);
  if (verdict == StartUpVerdict::EndNow) return 3;
  if (verdict == StartUpVerdict::ShowMainWindow) {
    try {
      const AddressIndex index = LoadAddressIndex(dictionary);
      const LookupAnswer found = LookupAddress(index, reliability::kLookedUp);
      if (found.Single()) std::cout << "found: " << found.entries[0].code7 << "\n";
    } catch (const DictionaryError& e) {
      std::cout << "message: " << ToUtf8(e.Message()) << "\n";
    }
  }
  settings.documentDir = FromUtf8(dir + "/documents/");
  ShutDown(settings, paths, dictionary);
  return verdict == StartUpVerdict::ShowMainWindow ? 0 : 3;
}

// A conversion that writes its log beside the document: the converted text goes to stdout.
int ConvertWithLog(const std::string& dir) {
  Settings settings = testing::DefaultSettings();
  settings.confirmEach = false;
  settings.writeLog = true;
  settings.documentDir = FromUtf8(dir + "/");
  testing::DocumentRun run;
  run.documentPath = FromUtf8(dir + "/" + reliability::kDocumentName);
  run.source = reliability::ConversionSource();
  CancellationToken cancel;
  testing::RecordingQuestions questions(&cancel);
  RichTextModel doc;
  const ConversionResult result =
      testing::RunInDocument(settings, testing::SmallIndex(), doc, questions, cancel, run).result;
  std::cout << ToUtf8(doc.Text()) << "\ncompleted: " << result.completed << " converted: " << result.converted << "\n";
  return result.completed ? 0 : 3;
}

// The builder's output step: the stored dictionary with its indexes, replacing the one there.
int BuildDictionary(const std::string& dir) {
  kirimo::testing::FakeUserPort port = PrintingPort();
  const std::u16string error =
      WriteStoredDictionary(ParseKenAll(ReadFile(KIRIMO_SAMPLE_CSV)).entries, FromUtf8(dir + "/"), true, port);
  if (!error.empty()) std::cout << "message: " << ToUtf8(error) << "\n";
  return error.empty() ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kirimo_fault_driver save-document|save-linked-document|write-settings|session|convert-log|build-dictionary DIR\n";
    return 2;
  }
  const std::string op = argv[1];
  const std::string dir = argv[2];
  if (op == "save-document") return SaveDocument(dir);
  if (op == "save-linked-document") return SaveLinkedDocument(dir);
  if (op == "write-settings") return WriteSettingsFile(dir);
  if (op == "session") return Session(dir);
  if (op == "convert-log") return ConvertWithLog(dir);
  if (op == "build-dictionary") return BuildDictionary(dir);
  std::cerr << "unknown operation " << op << "\n";
  return 2;
}
