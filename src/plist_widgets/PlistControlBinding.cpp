/*
 * Pairs each simple control with one value under its objectName. The Set functions copy the
 * control's text or checked state into the node. The Get functions copy the stored value back into
 * the control.
 */
#include "plist_widgets/PlistControlBinding.h"

#include "plist/plistDict.h"
#include "plist_widgets/ControlName.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

void PlistControlBinding::SetEditField(plistDict& node, const QLineEdit& field) {
    node.SetString(ControlName::Name(field), field.text());
}

void PlistControlBinding::GetEditField(plistDict& node, QLineEdit& field) {
    field.setText(node.GetString(ControlName::Name(field), field.text()));
}

void PlistControlBinding::SetEditField(plistDict& node, const QTextEdit& field) {
    node.SetString(ControlName::Name(field), field.toPlainText());
}

void PlistControlBinding::GetEditField(plistDict& node, QTextEdit& field) {
    // A text edit is kept as plain text, so any rich-text formatting is dropped on the way in and
    // out.
    field.setPlainText(node.GetString(ControlName::Name(field), field.toPlainText()));
}

void PlistControlBinding::SetStaticText(plistDict& node, const QLabel& label) {
    node.SetString(ControlName::Name(label), label.text());
}

void PlistControlBinding::GetStaticText(plistDict& node, QLabel& label) {
    label.setText(node.GetString(ControlName::Name(label), label.text()));
}

void PlistControlBinding::SetCheckbox(plistDict& node, const QAbstractButton& box) {
    node.SetBoolean(ControlName::Name(box), box.isChecked());
}

void PlistControlBinding::GetCheckbox(plistDict& node, QAbstractButton& box) {
    box.setChecked(node.GetBoolean(ControlName::Name(box), box.isChecked()));
}

void PlistControlBinding::SetRadio(plistDict& node, const QAbstractButton& button) {
    node.SetBoolean(ControlName::Name(button), button.isChecked());
}

void PlistControlBinding::GetRadio(plistDict& node, QAbstractButton& button) {
    // In an auto-exclusive group, checking one button unchecks the others, so when several stored
    // values are true the last button restored stays checked.
    button.setChecked(node.GetBoolean(ControlName::Name(button), button.isChecked()));
}
