-- MySQL dump 10.13  Distrib 5.5.62, for Win64 (AMD64)
--
-- Host: localhost    Database: ORLIX4SQL
-- ------------------------------------------------------
-- Server version	5.5.62

/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;
/*!40101 SET @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS */;
/*!40101 SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION */;
/*!40101 SET NAMES utf8 */;
/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE */;
/*!40103 SET TIME_ZONE='+00:00' */;
/*!40014 SET @OLD_UNIQUE_CHECKS=@@UNIQUE_CHECKS, UNIQUE_CHECKS=0 */;
/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;
/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;
/*!40111 SET @OLD_SQL_NOTES=@@SQL_NOTES, SQL_NOTES=0 */;

--
-- Table structure for table `Autoryzacja`
--

DROP TABLE IF EXISTS `Autoryzacja`;
/*!40101 SET @saved_cs_client     = @@character_set_client */;
/*!40101 SET character_set_client = utf8 */;
CREATE TABLE `Autoryzacja` (
  `AUT_INDEX` int(11) NOT NULL AUTO_INCREMENT,
  `AUT_NAZWA` varchar(100) NOT NULL DEFAULT '',
  PRIMARY KEY (`AUT_INDEX`)
) ENGINE=InnoDB AUTO_INCREMENT=3 DEFAULT CHARSET=utf8 COLLATE=utf8_polish_ci;
/*!40101 SET character_set_client = @saved_cs_client */;

--
-- Dumping data for table `Autoryzacja`
--

LOCK TABLES `Autoryzacja` WRITE;
/*!40000 ALTER TABLE `Autoryzacja` DISABLE KEYS */;
INSERT INTO `Autoryzacja` VALUES (1,'Zażółć gęślą jaźń'),(2,'O\'Brien; -- nie komentarz');
/*!40000 ALTER TABLE `Autoryzacja` ENABLE KEYS */;
UNLOCK TABLES;

/*!50003 SET @saved_cs_client      = @@character_set_client */ ;
/*!50003 SET @saved_cs_results     = @@character_set_results */ ;
/*!50003 SET @saved_col_connection = @@collation_connection */ ;
/*!50003 SET character_set_client  = utf8 */ ;
/*!50003 SET character_set_results = utf8 */ ;
/*!50003 SET collation_connection  = utf8_polish_ci */ ;
/*!50003 SET @saved_sql_mode       = @@sql_mode */ ;
/*!50003 SET sql_mode              = '' */ ;
DELIMITER ;;
/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER `Infrastruktura_hist_ondelete_trigger` BEFORE DELETE ON `Infrastruktura`
FOR EACH ROW
INSERT INTO `Infrastruktura_hist` (INF_INDEXOLD, INF_NAZWA, INF_FUNKCJA, INF_MAC, INF_MAC2, INF_IP, INF_PORT, INF_LOGIN, INF_HASLO, INF_PUBIP, INF_AKCJA)
VALUES (OLD.INF_INDEX, OLD.INF_NAZWA, OLD.INF_FUNKCJA, OLD.INF_MAC, OLD.INF_MAC2, OLD.INF_IP, OLD.INF_PORT, OLD.INF_LOGIN, OLD.INF_HASLO, OLD.INF_PUBIP, 'D') */;;
DELIMITER ;
/*!50003 SET sql_mode              = @saved_sql_mode */ ;
/*!50003 SET character_set_client  = @saved_cs_client */ ;
/*!50003 SET character_set_results = @saved_cs_results */ ;
/*!50003 SET collation_connection  = @saved_col_connection */ ;
/*!50003 SET @saved_cs_client      = @@character_set_client */ ;
/*!50003 SET @saved_cs_results     = @@character_set_results */ ;
/*!50003 SET @saved_col_connection = @@collation_connection */ ;
/*!50003 SET character_set_client  = utf8 */ ;
/*!50003 SET character_set_results = utf8 */ ;
/*!50003 SET collation_connection  = utf8_polish_ci */ ;
/*!50003 SET @saved_sql_mode       = @@sql_mode */ ;
/*!50003 SET sql_mode              = '' */ ;
DELIMITER ;;
/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER `Infrastruktura_hist_onupdate_trigger` BEFORE UPDATE ON `Infrastruktura`
FOR EACH ROW
BEGIN
IF NOT (OLD.INF_INDEX <=> NEW.INF_INDEX) OR NOT (OLD.INF_NAZWA <=> NEW.INF_NAZWA) OR NOT (OLD.INF_FUNKCJA <=> NEW.INF_FUNKCJA) OR NOT (OLD.INF_MAC <=> NEW.INF_MAC) OR NOT (OLD.INF_MAC2 <=> NEW.INF_MAC2) OR NOT (OLD.INF_IP <=> NEW.INF_IP) OR NOT (OLD.INF_PORT <=> NEW.INF_PORT) OR NOT (OLD.INF_LOGIN <=> NEW.INF_LOGIN) OR NOT (OLD.INF_HASLO <=> NEW.INF_HASLO) OR NOT (OLD.INF_PUBIP <=> NEW.INF_PUBIP) THEN
INSERT INTO `Infrastruktura_hist` (INF_INDEXOLD, INF_NAZWA, INF_FUNKCJA, INF_MAC, INF_MAC2, INF_IP, INF_PORT, INF_LOGIN, INF_HASLO, INF_PUBIP, INF_AKCJA)
VALUES (OLD.INF_INDEX, OLD.INF_NAZWA, OLD.INF_FUNKCJA, OLD.INF_MAC, OLD.INF_MAC2, OLD.INF_IP, OLD.INF_PORT, OLD.INF_LOGIN, OLD.INF_HASLO, OLD.INF_PUBIP, 'U');
END IF;
END */;;
DELIMITER ;
/*!50003 SET sql_mode              = @saved_sql_mode */ ;
/*!50003 SET character_set_client  = @saved_cs_client */ ;
/*!50003 SET character_set_results = @saved_cs_results */ ;
/*!50003 SET collation_connection  = @saved_col_connection */ ;
/*!50003 SET @saved_cs_client      = @@character_set_client */ ;
/*!50003 SET @saved_cs_results     = @@character_set_results */ ;
/*!50003 SET @saved_col_connection = @@collation_connection */ ;
/*!50003 SET character_set_client  = utf8 */ ;
/*!50003 SET character_set_results = utf8 */ ;
/*!50003 SET collation_connection  = utf8_polish_ci */ ;
/*!50003 SET @saved_sql_mode       = @@sql_mode */ ;
/*!50003 SET sql_mode              = '' */ ;
DELIMITER ;;
/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER `Mac_hist_ondelete_trigger` BEFORE DELETE ON `Mac`
FOR EACH ROW
INSERT INTO `Mac_hist` (M_INDEXOLD, M_INDEXUSER, M_MAC, M_MAC2, M_IP, M_PORT, M_LOGIN, M_HASLO, M_DATAPRZYDZIELENIAPUBIP, M_PUBIP, M_INDEXTYPURZADZENIA, M_INDEXTYPLACZA, M_INDEXRODZAJ, M_INDEXMIEJSCEPODLACZENIA, M_AKCJA)
VALUES (OLD.M_INDEX, OLD.M_INDEXUSER, OLD.M_MAC, OLD.M_MAC2, OLD.M_IP, OLD.M_PORT, OLD.M_LOGIN, OLD.M_HASLO, OLD.M_DATAPRZYDZIELENIAPUBIP, OLD.M_PUBIP, OLD.M_INDEXTYPURZADZENIA, OLD.M_INDEXTYPLACZA, OLD.M_INDEXRODZAJ, OLD.M_INDEXMIEJSCEPODLACZENIA, 'D') */;;
DELIMITER ;
/*!50003 SET sql_mode              = @saved_sql_mode */ ;
/*!50003 SET character_set_client  = @saved_cs_client */ ;
/*!50003 SET character_set_results = @saved_cs_results */ ;
/*!50003 SET collation_connection  = @saved_col_connection */ ;
/*!50003 SET @saved_cs_client      = @@character_set_client */ ;
/*!50003 SET @saved_cs_results     = @@character_set_results */ ;
/*!50003 SET @saved_col_connection = @@collation_connection */ ;
/*!50003 SET character_set_client  = utf8 */ ;
/*!50003 SET character_set_results = utf8 */ ;
/*!50003 SET collation_connection  = utf8_polish_ci */ ;
/*!50003 SET @saved_sql_mode       = @@sql_mode */ ;
/*!50003 SET sql_mode              = '' */ ;
DELIMITER ;;
/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER `Mac_hist_onupdate_trigger` BEFORE UPDATE ON `Mac`
FOR EACH ROW
BEGIN
IF NOT (OLD.M_INDEX <=> NEW.M_INDEX) OR NOT (OLD.M_INDEXUSER <=> NEW.M_INDEXUSER) OR NOT (OLD.M_MAC <=> NEW.M_MAC) OR NOT (OLD.M_MAC2 <=> NEW.M_MAC2) OR NOT (OLD.M_IP <=> NEW.M_IP) OR NOT (OLD.M_PORT <=> NEW.M_PORT) OR NOT (OLD.M_LOGIN <=> NEW.M_LOGIN) OR NOT (OLD.M_HASLO <=> NEW.M_HASLO) OR NOT (OLD.M_DATAPRZYDZIELENIAPUBIP <=> NEW.M_DATAPRZYDZIELENIAPUBIP) OR NOT (OLD.M_PUBIP <=> NEW.M_PUBIP) THEN
INSERT INTO `Mac_hist` (M_INDEXOLD, M_INDEXUSER, M_MAC, M_MAC2, M_IP, M_PORT, M_LOGIN, M_HASLO, M_DATAPRZYDZIELENIAPUBIP, M_PUBIP, M_INDEXTYPURZADZENIA, M_INDEXTYPLACZA, M_INDEXRODZAJ, M_INDEXMIEJSCEPODLACZENIA, M_AKCJA)
VALUES (OLD.M_INDEX, OLD.M_INDEXUSER, OLD.M_MAC, OLD.M_MAC2, OLD.M_IP, OLD.M_PORT, OLD.M_LOGIN, OLD.M_HASLO, OLD.M_DATAPRZYDZIELENIAPUBIP, OLD.M_PUBIP, OLD.M_INDEXTYPURZADZENIA, OLD.M_INDEXTYPLACZA, OLD.M_INDEXRODZAJ, OLD.M_INDEXMIEJSCEPODLACZENIA, 'U');
END IF;
END */;;
DELIMITER ;
/*!50003 SET sql_mode              = @saved_sql_mode */ ;
/*!50003 SET character_set_client  = @saved_cs_client */ ;
/*!50003 SET character_set_results = @saved_cs_results */ ;
/*!50003 SET collation_connection  = @saved_col_connection */ ;
/*!50003 SET @saved_cs_client      = @@character_set_client */ ;
/*!50003 SET @saved_cs_results     = @@character_set_results */ ;
/*!50003 SET @saved_col_connection = @@collation_connection */ ;
/*!50003 SET character_set_client  = utf8 */ ;
/*!50003 SET character_set_results = utf8 */ ;
/*!50003 SET collation_connection  = utf8_polish_ci */ ;
/*!50003 SET @saved_sql_mode       = @@sql_mode */ ;
/*!50003 SET sql_mode              = '' */ ;
DELIMITER ;;
/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER `Oplaty_hist_ondelete_trigger` BEFORE DELETE ON `Oplaty`
FOR EACH ROW
INSERT INTO `Oplaty_hist` (O_INDEXOLD, O_INDEXUSER, O_NUMER, O_NUMERTXT, O_UWAGI, O_FORMAPLATNOSCI, O_INDEX_PM, O_KWOTA, O_DATAWPLATY, O_DATADODANIA, O_AKCJA)
VALUES (OLD.O_INDEX, OLD.O_INDEXUSER, OLD.O_NUMER, OLD.O_NUMERTXT, OLD.O_UWAGI, OLD.O_FORMAPLATNOSCI, OLD.O_INDEX_PM, OLD.O_KWOTA, OLD.O_DATAWPLATY, OLD.O_DATADODANIA, 'D') */;;
DELIMITER ;
/*!50003 SET sql_mode              = @saved_sql_mode */ ;
/*!50003 SET character_set_client  = @saved_cs_client */ ;
/*!50003 SET character_set_results = @saved_cs_results */ ;
/*!50003 SET collation_connection  = @saved_col_connection */ ;
/*!50003 SET @saved_cs_client      = @@character_set_client */ ;
/*!50003 SET @saved_cs_results     = @@character_set_results */ ;
/*!50003 SET @saved_col_connection = @@collation_connection */ ;
/*!50003 SET character_set_client  = utf8 */ ;
/*!50003 SET character_set_results = utf8 */ ;
/*!50003 SET collation_connection  = utf8_polish_ci */ ;
/*!50003 SET @saved_sql_mode       = @@sql_mode */ ;
/*!50003 SET sql_mode              = '' */ ;
DELIMITER ;;
/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER `Oplaty_hist_onupdate_trigger` BEFORE UPDATE ON `Oplaty`
FOR EACH ROW
BEGIN
IF NOT (OLD.O_INDEX <=> NEW.O_INDEX) OR NOT (OLD.O_INDEXUSER <=> NEW.O_INDEXUSER) OR NOT (OLD.O_NUMER <=> NEW.O_NUMER) OR NOT (OLD.O_NUMERTXT <=> NEW.O_NUMERTXT) OR NOT (OLD.O_UWAGI <=> NEW.O_UWAGI) OR NOT (OLD.O_FORMAPLATNOSCI <=> NEW.O_FORMAPLATNOSCI) OR NOT (OLD.O_INDEX_PM <=> NEW.O_INDEX_PM) OR NOT (OLD.O_KWOTA <=> NEW.O_KWOTA) OR NOT (OLD.O_DATAWPLATY <=> NEW.O_DATAWPLATY) OR NOT (OLD.O_DATADODANIA <=> NEW.O_DATADODANIA) THEN
INSERT INTO `Oplaty_hist` (O_INDEXOLD, O_INDEXUSER, O_NUMER, O_NUMERTXT, O_UWAGI, O_FORMAPLATNOSCI, O_INDEX_PM, O_KWOTA, O_DATAWPLATY, O_DATADODANIA, O_AKCJA)
VALUES (OLD.O_INDEX, OLD.O_INDEXUSER, OLD.O_NUMER, OLD.O_NUMERTXT, OLD.O_UWAGI, OLD.O_FORMAPLATNOSCI, OLD.O_INDEX_PM, OLD.O_KWOTA, OLD.O_DATAWPLATY, OLD.O_DATADODANIA, 'U');
END IF;
END */;;
DELIMITER ;
/*!50003 SET sql_mode              = @saved_sql_mode */ ;
/*!50003 SET character_set_client  = @saved_cs_client */ ;
/*!50003 SET character_set_results = @saved_cs_results */ ;
/*!50003 SET collation_connection  = @saved_col_connection */ ;
/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;

/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;
/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;
/*!40014 SET UNIQUE_CHECKS=@OLD_UNIQUE_CHECKS */;
/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;
/*!40101 SET CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS */;
/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */;
/*!40111 SET SQL_NOTES=@OLD_SQL_NOTES */;

-- Dump completed on 2019-03-02 21:14:07
