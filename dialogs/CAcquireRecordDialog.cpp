/*
 * Arranges the controls supplied by the base class in a row of level, input, transport and status
 * columns, then loads the settings and shows them when the dialog is initialised.
 */
#include "dialogs/CAcquireRecordDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CAcquireRecordDialog::CAcquireRecordDialog(AcquisitionManager* manager, QWidget* parent)
    : CAcquireRecordDialogBase(kTemplateId, manager, parent) {
  setWindowTitle(QStringLiteral("Record Audio"));
  auto* inputGroup = new QGroupBox(QStringLiteral("&Input"), this);
  auto* inputBox = new QVBoxLayout(inputGroup);
  inputBox->addWidget(InputList());
  inputBox->addWidget(MonitorBox());
  inputBox->addStretch(1);
  InputList()->setMinimumWidth(150);

  auto* transport = new QHBoxLayout;
  transport->addWidget(RecordButton());
  transport->addWidget(StopButton());
  transport->addWidget(PlayButton());
  auto* middle = new QVBoxLayout;
  middle->addWidget(TimePanel());
  middle->addLayout(transport);

  auto* right = new QVBoxLayout;
  right->addWidget(FreeSpaceLabel());
  right->addWidget(RecordingLabel());
  right->addStretch(1);
  right->addWidget(DoneButton());

  // Given the dialog as parent, this becomes its main layout, and the layouts added below pass to
  // it.
  auto* top = new QHBoxLayout(this);
  top->addWidget(MakeLevelRow(QStringLiteral("&Level")));
  top->addWidget(inputGroup, 1);
  top->addLayout(middle);
  top->addLayout(right);
  // The label keeps its place while it blinks.
  QSizePolicy keep = RecordingLabel()->sizePolicy();
  // sizePolicy() returns a copy, so the change takes effect only when it is set again below.
  keep.setRetainSizeWhenHidden(true);
  RecordingLabel()->setSizePolicy(keep);
}

void CAcquireRecordDialog::OnInitDialog() {
  // Loading comes first because the controls are filled from what it brings in.
  Load();
  MapToControls();
  UpdateControls();
  SetDefaultButton(RecordButton());
}
