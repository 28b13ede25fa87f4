/*
 * Lists a process and its descendants from /proc, breadth first: the vector grows while it is
 * walked, and each entry is matched against every process's parent pid.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// The process `pid` and every process below it, read from /proc.
inline std::vector<qint64> ProcessTree(qint64 pid)
{
    std::vector<qint64> tree{pid};
    const QStringList all = QDir("/proc").entryList(QDir::Dirs);
    for (size_t i = 0; i < tree.size(); ++i) {
        for (const QString& entry : all) {
            QFile stat("/proc/" + entry + "/stat");
            if (!entry.front().isDigit() || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            // After the last ')' of the command name come the state and then the parent pid, so
            // names holding spaces or parentheses don't shift the fields.
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1].toLongLong() == tree[i])
                tree.push_back(entry.toLongLong());
        }
    }
    return tree;
}
