#include "QtPeers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "Controls.h"
#include "DropTarget.h"
#include "Menus.h"
#include "StdCtrls.h"

namespace {

QString ToQString(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

std::string ToBytes(const QString& text) { return text.toUtf8().toStdString(); }

QColor SystemColor(TColor color, const QPalette& palette) {
  if (color == clWindowText) return palette.color(QPalette::WindowText);
  if (color == clBtnFace) return palette.color(QPalette::Button);
  if (color == cl3DLight) return palette.color(QPalette::Midlight);
  if (color == clWindow) return palette.color(QPalette::Base);
  const auto bgr = static_cast<uint32_t>(color);
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

TShiftState ShiftOf(const QMouseEvent* event) {
  TShiftState shift = 0;
  if (event->modifiers() & Qt::ShiftModifier) shift |= ssShift;
  if (event->modifiers() & Qt::AltModifier) shift |= ssAlt;
  if (event->modifiers() & Qt::ControlModifier) shift |= ssCtrl;
  if (event->buttons() & Qt::LeftButton) shift |= ssLeft;
  if (event->buttons() & Qt::RightButton) shift |= ssRight;
  if (event->buttons() & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

// The desktop's sans face at the control's point size stands in for the design face.
QFont FontFor(const TFont& font) {
  QFont qfont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  qfont.setPointSize(font.Size);
  qfont.setBold(font.Bold);
  // The design face is narrow; common desktop faces are wider and would cut captions.
  qfont.setStretch(QFont::SemiCondensed);
  return qfont;
}

class TWidgetPeer : public TControlPeer {
public:
  TWidgetPeer(TControl& control, QWidget* widget) : FControl(control), FWidget(widget) {
  }
  ~TWidgetPeer() override { delete FWidget.data(); }

  QWidget* Widget() const { return FWidget.data(); }
  TControl& Control() const { return FControl; }

  void Changed(TPeerChange change) override {
    if (!FWidget) return;
    switch (change) {
      case TPeerChange::Parent: ApplyParent(); break;
      case TPeerChange::Bounds: ApplyBounds(); break;
      case TPeerChange::Visible: ApplyVisible(); break;
      case TPeerChange::Enabled: FWidget->setEnabled(FControl.Enabled()); break;
      case TPeerChange::Text: ApplyText(); break;
      case TPeerChange::Font: ApplyFont(); break;
      case TPeerChange::Color: ApplyColor(); break;
      case TPeerChange::Hint: FWidget->setToolTip(FControl.ShowHint() ? ToQString(FControl.Hint()) : QString()); break;
      default: ApplyOther(change); break;
    }
  }

  void Repaint() override {
    if (FWidget) FWidget->repaint();
  }

  // Brings the widget up to the control's whole state.
  void ApplyAll() {
    ApplyParent();
    FWidget->setEnabled(FControl.Enabled());
    ApplyText();
    ApplyFont();
    ApplyColor();
    Changed(TPeerChange::Hint);
    ApplyOther(TPeerChange::State);
    ApplyOther(TPeerChange::Items);
    ApplyOther(TPeerChange::ItemIndex);
    ApplyOther(TPeerChange::ReadOnly);
    ApplyOther(TPeerChange::TabStop);
  }

protected:
  virtual void ApplyText() {}
  virtual void ApplyOther(TPeerChange) {}
  virtual void ApplyBounds() { FWidget->setGeometry(FControl.Left(), FControl.Top(), FControl.Width(), FControl.Height()); }
  virtual void ApplyVisible() {
    if (FWidget->parentWidget()) FWidget->setVisible(FControl.Visible());
  }
  void ApplyParent() {
    QWidget* parent = FControl.Parent() ? PeerWidget(FControl.Parent()) : nullptr;
    if (parent && FWidget->parentWidget() != parent) FWidget->setParent(parent);
    ApplyBounds();
    ApplyVisible();
  }
  void ApplyFont() {
    ApplyFontOnly();
    ApplyBounds();
  }
  void ApplyFontOnly() {
    const TFont& font = FControl.Font();
    FWidget->setFont(FontFor(font));
    QPalette palette = FWidget->palette();
    const QColor color = SystemColor(font.Color, QGuiApplication::palette());
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    FWidget->setPalette(palette);
  }
  virtual void ApplyColor() {}

  TControl& FControl;
  QPointer<QWidget> FWidget;
};

// --- form ------------------------------------------------------------------------

class TFormWidget : public QWidget {
public:
  explicit TFormWidget(TForm& form) : QWidget(nullptr, WindowFlags()), FForm(form) { setMouseTracking(true); }

  static Qt::WindowFlags WindowFlags() {
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
  }

protected:
  bool event(QEvent* event) override {
    // The form's activation fires when it first becomes the application's active form;
    // the error box is no form, and other applications don't count.
    if (event->type() == QEvent::WindowActivate && !FActivated) {
      FActivated = true;
      RunEventHandler([this] { FForm.Activate(); });
    }
    return QWidget::event(event);
  }

  void closeEvent(QCloseEvent* event) override {
    // The window stays until the running handler has returned; the application
    // frees it when its message loop ends.
    event->ignore();
    RunEventHandler([this] { FForm.Close(); });
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    // Only the bare background counts, not a control that passed the event on.
    if (childAt(event->position().toPoint())) return;
    const TShiftState shift = ShiftOf(event);
    const QPoint pos = event->position().toPoint();
    RunEventHandler([&] { FForm.FormMouseMove(shift, pos.x(), pos.y()); });
  }

private:
  TForm& FForm;
  bool FActivated = false;
};

class TFormPeer : public TWidgetPeer {
public:
  explicit TFormPeer(TForm& form) : TWidgetPeer(form, new TFormWidget(form)), FForm(form) {}

protected:
  void ApplyText() override { FWidget->setWindowTitle(ToQString(FControl.Text())); }
  void ApplyBounds() override { FWidget->setFixedSize(FControl.Width(), FControl.Height()); }
  void ApplyVisible() override {
    if (!FForm.Showing() || FWidget->isVisible()) return;
    ApplyTabOrder();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      FWidget->move(area.center() - QPoint(FControl.Width() / 2, FControl.Height() / 2));
    }
    FWidget->show();
    FWidget->raise();
    // Asks for activation, so the form activates also without a window manager.
    FWidget->activateWindow();
  }

private:
  void CollectTabOrder(TWinControl& parent, std::vector<QWidget*>& chain) {
    for (TControl* child : parent.TabOrderedControls()) {
      auto* win = dynamic_cast<TWinControl*>(child);
      QWidget* widget = PeerWidget(child);
      if (!win || !widget || !child->Visible()) continue;
      if (dynamic_cast<TGroupBox*>(child)) {
        CollectTabOrder(*win, chain);
      } else if (win->TabStop()) {
        chain.push_back(widget);
      }
    }
  }

  void ApplyTabOrder() {
    std::vector<QWidget*> chain;
    CollectTabOrder(FForm, chain);
    for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
    if (!chain.empty()) chain.front()->setFocus(Qt::OtherFocusReason);
  }

  TForm& FForm;
};

// --- simple controls ---------------------------------------------------------------

class TLabelWidget : public QLabel {
public:
  explicit TLabelWidget(TControl& control) : FControl(control) {
    setTextFormat(Qt::PlainText);
    setMouseTracking(true);
  }

protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!FControl.OnMouseMove) {
      event->ignore();
      return;
    }
    const TShiftState shift = ShiftOf(event);
    const QPoint pos = event->position().toPoint();
    RunEventHandler([&] { FControl.MouseMove(shift, pos.x(), pos.y()); });
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      RunEventHandler([this] { FControl.Click(); });
    }
  }

private:
  TControl& FControl;
};

// Labels size themselves to their text, keeping their top-left corner.
class TLabelPeer : public TWidgetPeer {
public:
  explicit TLabelPeer(TLabel& label) : TWidgetPeer(label, new TLabelWidget(label)) {}

protected:
  void ApplyText() override {
    static_cast<QLabel*>(Widget())->setText(ToQString(FControl.Text()));
    ApplyBounds();
  }
  void ApplyBounds() override {
    const QSize natural = Widget()->sizeHint();
    Widget()->setGeometry(FControl.Left(), FControl.Top(), std::max(FControl.Width(), natural.width()),
                          std::max(FControl.Height(), natural.height()));
  }
};

class TEditPeer : public TWidgetPeer {
public:
  explicit TEditPeer(TEdit& edit) : TWidgetPeer(edit, new QLineEdit), FEdit(edit) {
    QObject::connect(LineEdit(), &QLineEdit::textEdited, [this](const QString& text) {
      FEdit.SetTextFromUser(ToBytes(text));
    });
  }

protected:
  QLineEdit* LineEdit() const { return static_cast<QLineEdit*>(Widget()); }
  void ApplyText() override {
    if (ToBytes(LineEdit()->text()) != FControl.Text()) LineEdit()->setText(ToQString(FControl.Text()));
  }
  void ApplyColor() override {
    if (FControl.Color() == clBtnFace) return;  // the edit's own colour
    QPalette palette = Widget()->palette();
    palette.setColor(QPalette::Base, SystemColor(FControl.Color(), QGuiApplication::palette()));
    Widget()->setPalette(palette);
  }
  void ApplyOther(TPeerChange change) override {
    if (change == TPeerChange::ReadOnly) LineEdit()->setReadOnly(FEdit.ReadOnly());
    if (change == TPeerChange::TabStop) Widget()->setFocusPolicy(FEdit.TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
  }

private:
  TEdit& FEdit;
};

class TButtonPeer : public TWidgetPeer {
public:
  explicit TButtonPeer(TButton& button) : TWidgetPeer(button, new QPushButton) {
    auto* push = static_cast<QPushButton*>(Widget());
    // Neither button is the window's default: Enter in the list starts nothing.
    push->setAutoDefault(false);
    push->setDefault(false);
    QObject::connect(push, &QPushButton::clicked, [&button] { RunEventHandler([&button] { button.Click(); }); });
  }

protected:
  void ApplyText() override { static_cast<QPushButton*>(Widget())->setText(ToQString(FControl.Text())); }
};

class TGroupBoxPeer : public TWidgetPeer {
public:
  explicit TGroupBoxPeer(TGroupBox& box) : TWidgetPeer(box, new QGroupBox) {}

protected:
  void ApplyText() override { static_cast<QGroupBox*>(Widget())->setTitle(ToQString(FControl.Text())); }
};

// The control decides the state: a click asks it, and it tells the widget back.
template <class TQtButton, class TBox>
class TCheckableWidget : public TQtButton {
public:
  explicit TCheckableWidget(TBox& box) : FBox(box) {}

protected:
  void nextCheckState() override {
    RunEventHandler([this] {
      if constexpr (std::is_same_v<TBox, TRadioButton>) {
        FBox.SetChecked(true);  // a selected button stays selected
      } else {
        FBox.SetChecked(!FBox.Checked());
      }
    });
    this->setChecked(FBox.Checked());
  }

private:
  TBox& FBox;
};

template <class TQtButton, class TBox>
class TCheckablePeer : public TWidgetPeer {
public:
  explicit TCheckablePeer(TBox& box) : TWidgetPeer(box, new TCheckableWidget<TQtButton, TBox>(box)), FBox(box) {
    if constexpr (std::is_same_v<TQtButton, QRadioButton>) static_cast<QRadioButton*>(Widget())->setAutoExclusive(false);
  }

protected:
  TQtButton* Button() const { return static_cast<TQtButton*>(Widget()); }
  void ApplyText() override {
    Button()->setText(ToQString(FControl.Text()));
    ApplyBounds();
  }
  // The desktop's indicator and face can be wider than the design's: the caption may
  // use the free room to its right, up to the next control on its row or the edge.
  void ApplyBounds() override {
    int width = FControl.Width();
    const int natural = Button()->sizeHint().width();
    if (natural > width && FControl.Parent()) {
      const int left = FControl.Left();
      int limit = FControl.Parent()->Width() - 4;
      for (int i = 0; i < FControl.Parent()->ControlCount(); ++i) {
        const TControl* other = FControl.Parent()->Controls(i);
        const bool sameRow = other->Top() < FControl.Top() + FControl.Height() && FControl.Top() < other->Top() + other->Height();
        if (other != &FControl && other->Visible() && sameRow && other->Left() > left) limit = std::min(limit, other->Left());
      }
      width = std::max(width, std::min(natural, limit - left));
    }
    Widget()->setGeometry(FControl.Left(), FControl.Top(), width, FControl.Height());
  }
  void ApplyOther(TPeerChange change) override {
    if (change == TPeerChange::State && Button()->isChecked() != FBox.Checked()) {
      const QSignalBlocker blocker(Button());
      Button()->setChecked(FBox.Checked());
    }
  }

private:
  TBox& FBox;
};

// --- list ----------------------------------------------------------------------

class TListWidget : public QListWidget {
public:
  explicit TListWidget(TListBox& list) : FList(list) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
  }

protected:
  void focusInEvent(QFocusEvent* event) override {
    // Qt would make the first entry current on focus; nothing here selects by itself.
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
  }

  void mousePressEvent(QMouseEvent* event) override {
    // A right click opens the menu without selecting: the menu acts on the entry
    // selected before.
    if (event->button() == Qt::RightButton) {
      event->accept();
      return;
    }
    QListWidget::mousePressEvent(event);
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    TPopupMenu* popup = FList.PopupMenu();
    if (!popup || popup->Count() == 0) return;
    QMenu menu(this);
    menu.setFont(font());
    for (int i = 0; i < popup->Count(); ++i) menu.addAction(ToQString(popup->Items(i)->Caption()));
    QAction* chosen = menu.exec(event->globalPos());
    if (!chosen) return;
    const int index = static_cast<int>(menu.actions().indexOf(chosen));
    // The menu may have changed while it was open.
    if (FList.PopupMenu() == popup && index >= 0 && index < popup->Count()) {
      TMenuItem* item = popup->Items(index);
      RunEventHandler([item] { item->Click(); });
    }
  }

private:
  TListBox& FList;
};

class TListBoxPeer : public TWidgetPeer {
public:
  explicit TListBoxPeer(TListBox& list) : TWidgetPeer(list, new TListWidget(list)), FList(list) {
    QObject::connect(ListWidget(), &QListWidget::currentRowChanged, [this](int row) {
      if (!FApplying) FList.SetItemIndex(row);
    });
    InstallFileDropTarget(ListWidget(), &FList);
  }

protected:
  QListWidget* ListWidget() const { return static_cast<QListWidget*>(Widget()); }
  void ApplyBounds() override {
    TWidgetPeer::ApplyBounds();
    ApplyOther(TPeerChange::Items);
  }
  void ApplyOther(TPeerChange change) override {
    if (change == TPeerChange::Items) {
      FApplying = true;
      ListWidget()->clear();
      for (const std::string& entry : FList.Items().Items()) {
        auto* item = new QListWidgetItem(ToQString(entry));
        // The horizontal extent widens every row, so the list scrolls sideways to it.
        item->setSizeHint(QSize(std::max(FList.HorizontalExtent(), 0), FList.ItemHeight()));
        ListWidget()->addItem(item);
      }
      ListWidget()->setCurrentRow(FList.ItemIndex());
      FApplying = false;
    } else if (change == TPeerChange::ItemIndex) {
      FApplying = true;
      ListWidget()->setCurrentRow(FList.ItemIndex());
      FApplying = false;
    }
  }

private:
  TListBox& FList;
  bool FApplying = false;
};

std::unique_ptr<TControlPeer> MakePeer(TControl& control) {
  std::unique_ptr<TWidgetPeer> peer;
  if (auto* form = dynamic_cast<TForm*>(&control)) {
    peer = std::make_unique<TFormPeer>(*form);
  } else if (auto* check = dynamic_cast<TCheckBox*>(&control)) {
    peer = std::make_unique<TCheckablePeer<QCheckBox, TCheckBox>>(*check);
  } else if (auto* radio = dynamic_cast<TRadioButton*>(&control)) {
    peer = std::make_unique<TCheckablePeer<QRadioButton, TRadioButton>>(*radio);
  } else if (auto* list = dynamic_cast<TListBox*>(&control)) {
    peer = std::make_unique<TListBoxPeer>(*list);
  } else if (auto* edit = dynamic_cast<TEdit*>(&control)) {
    peer = std::make_unique<TEditPeer>(*edit);
  } else if (auto* button = dynamic_cast<TButton*>(&control)) {
    peer = std::make_unique<TButtonPeer>(*button);
  } else if (auto* box = dynamic_cast<TGroupBox*>(&control)) {
    peer = std::make_unique<TGroupBoxPeer>(*box);
  } else if (auto* label = dynamic_cast<TLabel*>(&control)) {
    peer = std::make_unique<TLabelPeer>(*label);
  } else {
    return nullptr;  // not shown (the image control)
  }
  peer->ApplyAll();
  return peer;
}

}  // namespace

void InstallQtPeers() { SetPeerFactory(MakePeer); }

QWidget* PeerWidget(TControl* control) {
  if (!control) return nullptr;
  auto* peer = dynamic_cast<TWidgetPeer*>(control->Peer());
  return peer ? peer->Widget() : nullptr;
}
