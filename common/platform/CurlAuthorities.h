#pragma once

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

// Reads a small file whole (an authority bundle); larger files are refused.
QByteArray readSmallFile(const QString& path, QString& error);

// The system's authorities together with the PEM file `extraPem`, for CURLOPT_CAINFO_BLOB: libcurl's
// own authority setting replaces the system's bundle instead of adding to it.
bool buildAuthorityBundle(CURL* curl, const QString& extraPem, QByteArray& bundle, QString& error);
