#pragma once

#include <QLabel>
#include <QTimer>

namespace widgets {

// The line beside the console that shows the work under way: how many publish, download and processing jobs
// run, and each publish job's platform and step. Reads them anew once a second.
class JobStatusLabel : public QLabel {
    Q_OBJECT
  public:
    explicit JobStatusLabel(QWidget* parent = nullptr);

  private:
    void refresh();

    QTimer ticker_;
};

}  // namespace widgets
