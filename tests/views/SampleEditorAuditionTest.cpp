// The sample editor's audition: Loop Play kept with each sample.
#include <gtest/gtest.h>

#include "tests/views/SampleEditorRig.h"
#include "views/sampleeditor/CCorvelSampleView.h"

using View = CCorvelSampleView;

// Loop Play turned on for one sample is on again when the editor comes
// back to it, and off for a sample it was never turned on for.
TEST(SampleEditorAudition, LoopPlayIsKeptWithEachSample) {
  SampleEditorRig r({{2, SineBank::MakeSine()}});
  ASSERT_NE(r.view, nullptr);
  const auto show = [&](int number) {
    r.view->ReleaseNodeView();
    r.view->BindNodeView(memtest::ObjectBridge(r.rig, kTagSample, number));
    return r.view->LoopPlay();
  };
  ASSERT_FALSE(r.view->LoopPlay());
  r.view->OnCommand(View::kCmdLoopPlay);
  ASSERT_TRUE(r.view->LoopPlay());
  EXPECT_FALSE(show(2)) << "never turned on for sample 2";
  EXPECT_TRUE(show(1)) << "on again for sample 1";
  r.view->OnCommand(View::kCmdLoopPlay);
  EXPECT_FALSE(show(2));
  EXPECT_FALSE(show(1)) << "and off again once turned off";
}
