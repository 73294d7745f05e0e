// The served item views and animation controls: the check list box's items painted through the
// theme services, the list view's column images, and the transparent animation's background.
#include <QAbstractItemView>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <typeinfo>

#include "theme/theme_manager.h"

namespace {
// Name of the list property that holds the delegate the themed one replaced; StopServingControl
// reads it back.
constexpr const char* kPreviousDelegate = "kvPreviousItemDelegate";

// The check list box's item painter. Items with a check state are drawn by the theme services
// (check column, check box element, highlight, grey text when the list is disabled); items
// without one, and every item while themed drawing is off, are drawn as the list draws them.
class TThemedCheckListDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!Themed(index)) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem o = option;
    // initStyleOption fills in the item's text, check state, font and palette from the model.
    initStyleOption(&o, index);
    // Text colour follows the list widget's enabled state when the widget is known, and otherwise
    // the item's own enabled flag.
    const bool listEnabled = option.widget ? option.widget->isEnabled() : bool(o.state & QStyle::State_Enabled);
    PaintCheckListItem(*painter, o.rect, o.direction == Qt::RightToLeft, o.checkState, listEnabled,
                       bool(o.state & QStyle::State_Selected), FocusShown(o.state), o.text, o.font, o.palette);
  }

  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    if (!Themed(index)) return QStyledItemDelegate::editorEvent(event, model, option, index);
    const QEvent::Type type = event->type();
    // Only mouse presses, releases and double clicks are handled here; keys and all other events
    // keep the base behaviour.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
      return QStyledItemDelegate::editorEvent(event, model, option, index);
    // A click toggles the check where the box is drawn: in the check column.
    const Qt::ItemFlags flags = model->flags(index);
    // Returning false leaves clicks on items that cannot be checked to the view.
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled)) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const TCheckListItemRects r =
        CheckListItemRects(option.rect, CheckBoxImageSize(), option.direction == Qt::RightToLeft);
    // Clicks with other buttons, or outside the check column, go to the view, for example for
    // selection.
    if (mouse->button() != Qt::LeftButton || !r.Column.contains(mouse->position().toPoint())) return false;
    // The press and the double click are consumed so the view does not also act on them, and only
    // the release toggles, which gives one toggle per click.
    if (type != QEvent::MouseButtonRelease) return true;  // the press and the double click are the box's
    const auto state = Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
    // Tristate items cycle Unchecked (0), PartiallyChecked (1), Checked (2), then back to
    // Unchecked. Other items flip, and a partial state goes to Checked.
    const Qt::CheckState next = (flags & Qt::ItemIsUserTristate) ? Qt::CheckState((int(state) + 1) % 3)
                                                                 : (state == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    return model->setData(index, next, Qt::CheckStateRole);
  }

private:
  // The focus rectangle shows once the keyboard has been used, as the window's focus cues do.
  static bool FocusShown(QStyle::State s) {
    return (s & QStyle::State_HasFocus) && (s & QStyle::State_KeyboardFocusChange);
  }
  static bool Themed(const QModelIndex& index) {
    // Only items that carry a check state, and only while themed drawing is enabled, are painted
    // here.
    return ThemeServices()->ThemesEnabled() && index.data(Qt::CheckStateRole).isValid();
  }
};

// An image index of none: a negative number, or a picture with nothing in it.
bool IsEmptyImage(const QVariant& v) {
  // An absent value is not treated as empty, so it is left alone.
  if (!v.isValid()) return false;
  switch (v.metaType().id()) {
    case QMetaType::Int:
    // Example: an image index of -1 counts as empty, but 0 does not.
    case QMetaType::LongLong: return v.toLongLong() < 0;
    case QMetaType::QIcon: return v.value<QIcon>().isNull();
    case QMetaType::QPixmap: return v.value<QPixmap>().isNull();
    case QMetaType::QImage: return v.value<QImage>().isNull();
    default: return false;
  }
}

void WatchColumns(QAbstractItemView* view) {
  QAbstractItemModel* model = view->model();
  // The property records which model is watched, so a second call for the same model adds no
  // duplicate connections; a view whose model changed is connected to the new one.
  if (!model || view->property("kvColumnsWatched").value<QObject*>() == model) return;
  // The guard skips the clear if the view is gone by the time a signal arrives.
  QPointer<QAbstractItemView> guard(view);
  auto clear = [guard] {
    if (guard) ClearEmptyColumnImages(guard);
  };
  // The connections go with the model or with the view, whichever goes first.
  QObject::connect(model, &QAbstractItemModel::headerDataChanged, view, clear);
  QObject::connect(model, &QAbstractItemModel::columnsInserted, view, clear);
  view->setProperty("kvColumnsWatched", QVariant::fromValue<QObject*>(model));
  // Clears once now for the columns already present.
  ClearEmptyColumnImages(view);
}

void UnwatchColumns(QAbstractItemView* view) {
  if (auto* model = qobject_cast<QAbstractItemModel*>(view->property("kvColumnsWatched").value<QObject*>()))
    QObject::disconnect(model, nullptr, view, nullptr);
  view->setProperty("kvColumnsWatched", QVariant());
}
}  // namespace

QSize CheckBoxImageSize() {
  QStyle* style = QApplication::style();
  // Without a style, the size falls back to 13 by 13.
  if (!style) return QSize(13, 13);
  return QSize(style->pixelMetric(QStyle::PM_IndicatorWidth), style->pixelMetric(QStyle::PM_IndicatorHeight));
}

// Splits an item into a check column (check width + 2) on the leading side and the rest. Example:
// left to right, item x 0..99, check 13 wide: the column is 15 wide, Item is x 15..99, Column is x
// 0..14, Box is x 1..13, and Text starts at x 17.
TCheckListItemRects CheckListItemRects(const QRect& Item, QSize Check, bool RightToLeft) {
  TCheckListItemRects r;
  const int column = Check.width() + 2;
  r.Item = Item;
  r.Column = Item;
  if (RightToLeft) {
    r.Item.setRight(Item.right() - column);
    r.Column.setLeft(r.Item.right() + 1);
  } else {
    r.Item.setLeft(Item.left() + column);
    r.Column.setRight(r.Item.left() - 1);
  }
  // Centred in the column with the check width in both directions.
  r.Box = QRect(r.Column.left() + (r.Column.width() - Check.width()) / 2,
                r.Column.top() + (r.Column.height() - Check.width()) / 2, Check.width(), Check.height());
  r.Text = RightToLeft ? r.Item.adjusted(0, 0, -2, 0) : r.Item.adjusted(2, 0, 0, 0);
  return r;
}

TThemedButton CheckBoxDetail(Qt::CheckState State, bool Enabled) {
  switch (State) {
    case Qt::Checked: return Enabled ? TThemedButton::CheckBoxCheckedNormal : TThemedButton::CheckBoxCheckedDisabled;
    case Qt::PartiallyChecked:
      return Enabled ? TThemedButton::CheckBoxMixedNormal : TThemedButton::CheckBoxMixedDisabled;
    // Unchecked and any other state map to the unchecked box.
    default: return Enabled ? TThemedButton::CheckBoxUncheckedNormal : TThemedButton::CheckBoxUncheckedDisabled;
  }
}

void PaintCheckListItem(QPainter& DC, const QRect& R, bool RightToLeft, Qt::CheckState State, bool ListEnabled,
                        bool Selected, bool Focused, const QString& Text, const QFont& Font, const QPalette& Palette) {
  const TCheckListItemRects r = CheckListItemRects(R, CheckBoxImageSize(), RightToLeft);
  DC.save();
  // The box uses the list's enabled state, so a disabled list shows disabled boxes even for
  // enabled items.
  ThemeServices()->DrawElement(DC, TThemeServices::GetElementDetails(CheckBoxDetail(State, ListEnabled)), r.Box);
  // Only the text part gets the highlight or base fill; the check column keeps the box drawn
  // there.
  DC.fillRect(r.Item, Selected ? Palette.brush(QPalette::Active, QPalette::Highlight) : Palette.brush(QPalette::Base));
  QColor text = Selected ? Palette.color(QPalette::Active, QPalette::HighlightedText) : Palette.color(QPalette::Text);
  // A disabled list overrides the selected text colour too.
  if (!ListEnabled) text = Palette.color(QPalette::Disabled, QPalette::Text);
  DC.setPen(text);
  DC.setFont(Font);
  DC.drawText(r.Text, Qt::AlignVCenter | (RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine, Text);
  // The painter is restored before the focus frame, so the style draws with the painter as the
  // caller left it.
  DC.restore();
  if (Focused) {
    QStyleOptionFocusRect f;
    f.rect = r.Item;
    f.palette = Palette;
    f.backgroundColor = Selected ? Palette.color(QPalette::Highlight) : Palette.color(QPalette::Base);
    // Only State_KeyboardFocusChange is set, and the rectangle covers the text part, not the check
    // column.
    f.state = QStyle::State_KeyboardFocusChange;
    QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &f, &DC);
  }
}

bool ClearEmptyColumnImages(QAbstractItemView* View) {
  QAbstractItemModel* model = View ? View->model() : nullptr;
  // With no view or no model, nothing is done and false is returned.
  if (!model) return false;
  bool cleared = false;
  for (int column = 0; column < model->columnCount(); ++column) {
    if (!IsEmptyImage(model->headerData(column, Qt::Horizontal, Qt::DecorationRole))) continue;
    // Setting the decoration to an invalid variant removes the empty image; the result reports
    // whether the model accepted the change for any column.
    cleared |= model->setHeaderData(column, Qt::Horizontal, QVariant(), Qt::DecorationRole);
  }
  return cleared;
}

void StartServingControl(TControlClass Class, QWidget* Control) {
  if (Class == ccListView) {
    if (auto* view = qobject_cast<QAbstractItemView*>(Control)) WatchColumns(view);
  } else if (Class == ccCheckListBox) {
    // A list that draws its items itself keeps its painter.
    auto* list = qobject_cast<QListWidget*>(Control);
    QAbstractItemDelegate* own = list ? list->itemDelegate() : nullptr;
    // Only a list whose delegate is exactly QStyledItemDelegate, not a subclass, is taken over; a
    // custom delegate or no delegate leaves the list as it is.
    if (!own || typeid(*own) != typeid(QStyledItemDelegate)) return;
    // The old delegate is kept in a property so it can be restored later; setItemDelegate does not
    // delete the delegate it replaces.
    list->setProperty(kPreviousDelegate, QVariant::fromValue<QObject*>(own));
    list->setItemDelegate(new TThemedCheckListDelegate(list));
    // Repaints the visible items with the new painter.
    list->viewport()->update();
  }
}

void StopServingControl(TControlClass Class, QWidget* Control) {
  if (Class == ccListView) {
    if (auto* view = qobject_cast<QAbstractItemView*>(Control)) UnwatchColumns(view);
  } else if (Class == ccCheckListBox) {
    auto* list = qobject_cast<QListWidget*>(Control);
    if (!list) return;
    auto* themed = dynamic_cast<TThemedCheckListDelegate*>(list->itemDelegate());
    // Only a list that still has the themed delegate is restored.
    if (!themed) return;
    auto* previous = qobject_cast<QAbstractItemDelegate*>(list->property(kPreviousDelegate).value<QObject*>());
    // The saved delegate is used only if it is still a child of the list; otherwise a new plain
    // delegate takes its place.
    if (previous && !list->children().contains(previous)) previous = nullptr;
    list->setItemDelegate(previous ? previous : new QStyledItemDelegate(list));
    list->setProperty(kPreviousDelegate, QVariant());
    // Deleted later, so the delegate is not destroyed while a call on it may still be on the
    // stack.
    themed->deleteLater();
    list->viewport()->update();
  }
}

// A null animation, or one that fills its own background, takes no colour.
bool AnimationTakesColour(QLabel* Animation) { return Animation && !Animation->autoFillBackground(); }

void PaintAnimationBackground(QLabel* Animation, QPainter& DC) {
  // Fills the whole label with the brush of its background role.
  DC.fillRect(Animation->rect(), Animation->palette().brush(Animation->backgroundRole()));
}
