#pragma once

#include <QTimer>
#include <QWidget>

// A small spinning activity indicator; it turns while it is shown.
class ProgressWheel : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWheel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer myTimer;
    int myStep = 0;
};
