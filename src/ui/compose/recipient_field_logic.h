#pragma once
// What one recipient row does with keys and typed text: separators, Return
// and Tab turn the text into tokens (the highlighted suggestion when the text
// is its beginning), Backspace in an empty text drops the last token, and
// every change of the text offers up to eight known addresses (six from the
// store, then the desktop's contacts) not already in this row. The tokens are
// the draft's list of the row and the text its pending text: both belong to
// the compose model. GUI thread.

#include "model/mail_records.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quirn {

class ComposeModel;

class RecipientFieldLogic : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(quirn::ComposeModel *model READ model WRITE setModel NOTIFY modelChanged)
  // 0 To, 1 Cc, 2 Bcc
  Q_PROPERTY(int row READ row WRITE setRow NOTIFY modelChanged)
  // Maps of name ("" without one), email and label (name, else email).
  Q_PROPERTY(QVariantList suggestions READ suggestionList NOTIFY suggestionsChanged)
  Q_PROPERTY(int highlighted READ highlighted NOTIFY suggestionsChanged)
  // The row's tokens as maps of label and email.
  Q_PROPERTY(QVariantList tokens READ tokens NOTIFY tokensChanged)

public:
  static constexpr int kStoreLimit = 6;
  static constexpr int kContactsLimit = 5;
  static constexpr int kShown = 8;

  using Source = std::function<QList<Address>(const QString &query, int limit)>;

  explicit RecipientFieldLogic(QObject *parent = nullptr);

  ComposeModel *model() const { return model_; }
  void setModel(ComposeModel *model);
  int row() const { return row_; }
  void setRow(int row);
  const QList<Address> &suggestions() const { return suggestions_; }
  QVariantList suggestionList() const;
  int highlighted() const { return highlighted_; }
  QVariantList tokens() const;

  // Tests hand in their own; the default ones are the store's contact
  // statistics and the desktop's contacts.
  void setSources(Source known, Source contacts);

  // The two observers: every change of the text, every change of focus.
  Q_INVOKABLE void textChanged(const QString &text);
  Q_INVOKABLE void focusChanged(bool focused);
  // A key on the text field (Qt::Key); true when the field consumes it.
  Q_INVOKABLE bool key(int key);
  Q_INVOKABLE void commit();
  Q_INVOKABLE void pick(int index);
  // Drops every token of that address, in any letter case.
  Q_INVOKABLE void remove(int index);

signals:
  void modelChanged();
  void suggestionsChanged();
  void tokensChanged();

private:
  QString text() const;
  void setText(const QString &text);
  QList<Address> addresses() const;
  void setAddresses(const QList<Address> &addresses);
  void setSuggestions(const QList<Address> &list);
  void updateSuggestions(const QString &text);

  QPointer<ComposeModel> model_;
  QMetaObject::Connection draftConnection_;
  int row_ = 0;
  QList<Address> suggestions_;
  int highlighted_ = 0;
  Source known_;
  Source contacts_;
};

}  // namespace quirn
