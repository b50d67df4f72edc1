#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/framework/CommandProcessor.h"

namespace {
// A command that edits one value and logs what ran; results are scripted.
struct Log {
  // One letter for the call and one for the command, in call order: "DaDbUa" is Do of a, Do of b,
  // Undo of a.
  std::string steps;
  std::vector<ChangeRecord> delivered;
};

class Subscriber : public CommandUpdateSubscriber {
 public:
  explicit Subscriber(Log* log) : log_(log) {}
  void Notify(const ChangeRecord& r) override { log_->delivered.push_back(r); }

 private:
  Log* log_;
};

class Edit : public Command {
 public:
  Edit(Log* log, Subscriber* sub, int* value, int to, char name, bool doOk = true, bool undoOk = true)
      : log_(log), value_(value), to_(to), name_(name), doOk_(doOk), undoOk_(undoOk) {
    subscriber = sub;
    modifiesDocument = true;
    doChange.kind = kChangeParameters;
    undoChange.kind = kChangeParameters;
    // Gives each letter its own label: 'a' is 16384, 'b' is 16385.
    label = static_cast<uint32_t>(16384 + name - 'a');
  }
  bool Do() override {
    // Logged before the failure check, so a Do that fails still shows in the steps.
    log_->steps += std::string("D") + name_;
    if (!doOk_ || failNextDo) return false;
    // Taken afresh on each successful Do, so an Undo after a Redo returns to the value that Redo
    // found.
    from_ = *value_;
    *value_ = to_;
    return true;
  }
  bool Undo() override {
    log_->steps += std::string("U") + name_;
    if (!undoOk_) return false;
    *value_ = from_;
    return true;
  }
  bool IsAlwaysExecuted() const override { return always; }
  bool always = false;
  // Can be set after a first Do has succeeded, which makes a later Redo fail. Do does not clear
  // it.
  bool failNextDo = false;

 private:
  Log* log_;
  int* value_;
  int to_, from_ = 0;
  char name_;
  bool doOk_, undoOk_;
};

int gAnswer = kCommandButtonYes;
std::vector<int> gShown;
int Answer(int id) {
  gShown.push_back(id);
  // Message 110 is the question whose answer a test chooses; other ids, such as 111, get OK.
  return id == 110 ? gAnswer : kCommandButtonOk;
}

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The answer and the list of shown ids are globals, so each test has to start them over.
    gShown.clear();
    gAnswer = kCommandButtonYes;
    SetCommandMessageHandler(&Answer);
  }
  void TearDown() override { SetCommandMessageHandler(nullptr); }
  Edit* Make(int to, char name, bool doOk = true, bool undoOk = true) {
    return new Edit(&log, &sub, &value, to, name, doOk, undoOk);
  }
  Log log;
  Subscriber sub{&log};
  int value = 0;
  // Declared last and so destroyed first, while the log, subscriber and value its commands point
  // to still exist.
  CommandProcessor p;
};
}  // namespace

TEST_F(Commands, SubmitUndoRedoWalkTheHistory) {
  ASSERT_TRUE(p.Submit(Make(1, 'a'), true));
  ASSERT_TRUE(p.Submit(Make(2, 'b'), true));
  EXPECT_EQ(value, 2);
  ASSERT_EQ(log.delivered.size(), 2u);
  EXPECT_TRUE(log.delivered[0].notify);  // the first delivery carries the flag
  EXPECT_TRUE(p.Undo());
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(log.delivered.back().notify);
  // With b undone the cursor rests on a, and the entry ahead is b: 16384 + 1.
  EXPECT_EQ(p.PeekRedo()->label, 16385u);
  EXPECT_TRUE(p.Redo());
  EXPECT_EQ(value, 2);
  EXPECT_FALSE(p.Redo());  // cursor on the last entry
  EXPECT_TRUE(p.Undo());
  EXPECT_TRUE(p.Undo());
  EXPECT_FALSE(p.Undo());
  EXPECT_EQ(value, 0);
  // Submitting with everything undone empties the history first.
  ASSERT_TRUE(p.Submit(Make(7, 'c'), true));
  EXPECT_EQ(p.HistorySize(), 1u);
  EXPECT_EQ(p.PeekRedo(), nullptr);
}

TEST_F(Commands, LimitsAndFailures) {
  struct Case {
    const char* what;
    uint32_t limit;
    int submits;
    size_t expectSize;
  } cases[] = {
      {"limit 0 records nothing", 0, 2, 0},
      {"a full history drops its oldest", 2, 3, 2},
      {"below the limit keeps all", 5, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandProcessor q;
    q.SetHistoryLimit(c.limit);
    int v = 0;
    // Values count up from 1, so the last one equals the number of submits: limit 0 with two
    // submits leaves v at 2 and the history empty.
    for (int i = 0; i < c.submits; ++i) EXPECT_TRUE(q.Submit(new Edit(&log, &sub, &v, i + 1, 'x'), true));
    EXPECT_EQ(v, c.submits);  // Do runs whatever is recorded
    EXPECT_EQ(q.HistorySize(), c.expectSize);
  }
  // A failed Do is not recorded but still delivers its record.
  const size_t before = log.delivered.size();
  EXPECT_FALSE(p.Submit(Make(5, 'f', false), true));
  EXPECT_EQ(p.HistorySize(), 0u);
  EXPECT_EQ(log.delivered.size(), before + 1);
  // A failed Undo of the first entry empties the history.
  ASSERT_TRUE(p.Submit(Make(1, 'a', true, false), true));
  ASSERT_TRUE(p.Submit(Make(2, 'b'), true));
  EXPECT_TRUE(p.Undo());
  // The first Undo took b back; this one reaches a, whose Undo refuses. Everything goes, including
  // b, which was waiting for a redo.
  EXPECT_FALSE(p.Undo());
  EXPECT_EQ(p.HistorySize(), 0u);
}

TEST_F(Commands, ShrinkingTheLimitLeavesARedoTail) {
  for (int i = 1; i <= 3; ++i) p.Submit(Make(i, static_cast<char>('a' + i - 1)), true);
  ASSERT_TRUE(p.Undo());  // cursor on the second
  // Entries leave from the old end, so a and b go, even though the cursor stood on b. What remains
  // is c, still undone: nothing to undo, one redo to 3.
  p.SetHistoryLimit(1);
  EXPECT_EQ(p.HistorySize(), 1u);
  EXPECT_FALSE(p.Undo());
  EXPECT_TRUE(p.Redo());
  EXPECT_EQ(value, 3);
}

TEST_F(Commands, NotUndoableEntryStopsUndo) {
  Edit* e = Make(1, 'a');
  ASSERT_TRUE(p.Submit(e, true));
  // The history holds this very object, so the change reaches the recorded entry. Unlike an Undo
  // that fails, the refusal keeps the entry.
  e->undoable = false;  // as if it had changed after recording
  EXPECT_FALSE(p.Undo());
  EXPECT_EQ(p.DoneCount(), 1u);
}

// When the first child fails there is nothing to keep, so 111 is shown and the batch fails. When a
// later one fails, 110 asks: yes keeps what ran and counts as success, no undoes it and fails. In
// both cases the third child is not run.
TEST_F(Commands, NestedBatchFailures) {
  struct Case {
    const char* what;
    std::vector<bool> doOk;
    int answer;
    bool expect;
    std::string steps;
    std::vector<int> shown;
  } cases[] = {
      {"empty batch succeeds", {}, kCommandButtonYes, true, "", {}},
      {"first child fails", {false, true}, kCommandButtonYes, false, "Da", {111}},
      {"second of three fails, keep", {true, false, true}, kCommandButtonYes, true, "DaDb", {110}},
      {"second of three fails, undo", {true, false, true}, kCommandButtonNo, false, "DaDbUa", {110}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.steps.clear();
    gShown.clear();
    gAnswer = c.answer;
    CommandList children;
    for (size_t i = 0; i < c.doOk.size(); ++i)
      children.emplace_back(Make(static_cast<int>(i + 1), static_cast<char>('a' + i), c.doOk[i]));
    // The constructor takes the commands out of the caller's list and leaves it empty.
    NestedCommand batch(16400, children);
    EXPECT_TRUE(children.empty());
    EXPECT_EQ(batch.Do(), c.expect);
    EXPECT_EQ(log.steps, c.steps);
    EXPECT_EQ(gShown, c.shown);
  }
}

TEST_F(Commands, AlwaysExecutedChildrenFrameAFailedBatch) {
  CommandList children;
  Edit* first = Make(1, 'a');
  Edit* last = Make(4, 'd');
  first->always = last->always = true;
  children.emplace_back(first);
  children.emplace_back(Make(2, 'b'));
  children.emplace_back(Make(3, 'c', false));
  children.emplace_back(last);
  gAnswer = kCommandButtonNo;
  NestedCommand batch(0, children);
  EXPECT_FALSE(batch.Do());
  // d runs despite c; "no" undoes d, b and a, last to first.
  EXPECT_EQ(log.steps, "DaDbDcDdUdUbUa");
}

TEST_F(Commands, ChainUndoesToBeforeItsFirstAndRedoesItsLast) {
  auto* chain = new ChainedCommand;
  EXPECT_TRUE(chain->Append(Make(5, 'a')));
  EXPECT_TRUE(chain->Append(Make(6, 'b')));
  // Append runs the command, so one whose Do fails is turned away, and the chain keeps its two
  // entries and b's label.
  EXPECT_FALSE(chain->Append(Make(9, 'c', false)));
  EXPECT_EQ(chain->Size(), 2u);
  EXPECT_EQ(chain->label, 16385u);
  EXPECT_TRUE(chain->modifiesDocument);
  ASSERT_TRUE(p.Submit(chain, true));
  EXPECT_EQ(value, 6);
  // a took the value from 0 to 5 and b from 5 to 6; one Undo of the chain goes back to 0, not to
  // 5.
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(p.Redo());
  EXPECT_EQ(value, 6);
  ChainedCommand empty;
  EXPECT_TRUE(empty.Do());
  EXPECT_TRUE(empty.Undo());
}

TEST_F(Commands, AFailedRedoDropsItsEntryAndTheRedoTail) {
  struct Case {
    const char* what;
    int failing;       // entry whose second Do fails
    int redosBefore;   // redos that succeed first
    size_t sizeAfter;  // history left
    int valueAfter;
    const char* undoneNext;  // what the next Undo runs
  } cases[] = {
      {"first entry fails", 0, 0, 0, 0, ""},
      {"middle entry fails", 1, 1, 1, 1, "Ua"},
      {"last entry fails", 2, 2, 2, 2, "Ub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandProcessor q;
    int v = 0;
    Edit* edits[3];
    for (int i = 0; i < 3; ++i) {
      edits[i] = new Edit(&log, &sub, &v, i + 1, static_cast<char>('a' + i));
      ASSERT_TRUE(q.Submit(edits[i], true));
    }
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(q.Undo());
    // Set once the first Do has succeeded. For the middle case, a is redone to 1, b fails, and b
    // and c both leave the history, so the next Undo runs a's.
    edits[c.failing]->failNextDo = true;
    for (int i = 0; i < c.redosBefore; ++i) ASSERT_TRUE(q.Redo());
    EXPECT_FALSE(q.Redo());
    EXPECT_EQ(q.HistorySize(), c.sizeAfter);
    // As many done as recorded: the cursor is on the last entry left and no redo tail remains.
    EXPECT_EQ(q.DoneCount(), c.sizeAfter);
    EXPECT_EQ(q.PeekRedo(), nullptr);
    EXPECT_FALSE(q.Redo());
    EXPECT_EQ(v, c.valueAfter);
    log.steps.clear();
    EXPECT_EQ(q.Undo(), c.sizeAfter > 0);
    EXPECT_EQ(log.steps, c.undoneNext);
  }
}
