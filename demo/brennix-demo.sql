-- The demo school: a small school-administration database in the layout the
-- bridge reads, for the README's first command and the engine tests.
--
-- Two schools, 101 (Northfield High School, the demo school) and 102
-- (Riverside Middle School), plus calendar and code rows for 'ALL' and for no
-- school at all. The current school year is 2012-2013, a year in the past:
-- its first and last day are the latest flagged calendar days of school 101,
-- so the extraction does not depend on today's date. Every person is
-- invented.
--
-- Types follow what the SQLite ODBC driver reports: dates are DATE or
-- DATETIME holding ISO text, numbers and yes/no flags INTEGER, keys, codes
-- and names TEXT. Flags that the source system keeps as letters ('Y', 'E')
-- are TEXT. Current_Year_Active and Next_Year_Active are 0 for a student who
-- attends (in the current or next year), 1 for one who does not.

BEGIN TRANSACTION;

-- ---------------------------------------------------------------- schools --

CREATE TABLE Z_SchoolLocation (
  School_Location TEXT,
  School_Name TEXT
);

INSERT INTO Z_SchoolLocation (School_Location, School_Name) VALUES
  ('101', 'Northfield High School'),
  ('102', 'Riverside Middle School');

-- Code descriptions by code family (CodeID). 'ALL' rows hold for every school.
CREATE TABLE Z_Other_Codes (
  School_Location TEXT,
  CodeID TEXT,
  Code TEXT,
  Description TEXT
);

INSERT INTO Z_Other_Codes (School_Location, CodeID, Code, Description) VALUES
  ('ALL', 'Ethnic_Code', '1', 'Hispanic or Latino'),
  ('ALL', 'Ethnic_Code', '2', 'Asian'),
  ('ALL', 'Ethnic_Code', '3', 'Black or African American'),
  ('ALL', 'Ethnic_Code', '5', 'White'),
  ('ALL', 'Ethnic_Code', '6', 'Two or more races'),
  ('102', 'Ethnic_Code', '9', 'Not reported'),
  ('ALL', 'County_Code', '014', 'Harlow County'),
  ('ALL', 'County_Code', '022', 'Ashby County'),
  ('ALL', 'Entry_Code', 'E1', 'First enrollment in the district'),
  ('ALL', 'Entry_Code', 'E2', 'Transfer from another district'),
  ('ALL', 'Exit_Code', '02', 'Transferred out of the district'),
  ('ALL', 'Exit_Code', '19', 'Withdrawn, services continue'),
  ('101', 'Mother_Relationship', 'M', 'Mother'),
  ('101', 'Mother_Relationship', 'S', 'Stepmother'),
  ('101', 'Mother_Relationship', 'G', 'Grandmother'),
  ('101', 'Father_Relationship', 'F', 'Father'),
  ('101', 'Father_Relationship', 'S', 'Stepfather');

-- --------------------------------------------------------------- calendar --

-- One row per school day. Start_End_Flag marks the first ('S') and last
-- ('E') day of a school year; Day_Codes is the day of the A/B rotation.
CREATE TABLE Calendar (
  School_Year TEXT,
  School_Location TEXT,
  Calendar_Number TEXT,
  Date DATE,
  Day_Codes TEXT,
  Term_no TEXT,
  Start_End_Flag TEXT,
  ACTIVE TEXT
);

INSERT INTO Calendar
  (School_Year, School_Location, Calendar_Number, Date, Day_Codes, Term_no, Start_End_Flag, ACTIVE)
VALUES
  -- the year before, flagged too: the later year is the current one
  ('2011-2012', '101', '1', '2011-09-06', 'A', '1', 'S', 'Y'),
  ('2011-2012', '101', '1', '2012-06-15', 'B', '2', 'E', 'Y'),
  -- school 101, 2012-2013
  ('2012-2013', '101', '1', '2012-09-04', 'A', '1', 'S', 'Y'),
  ('2012-2013', '101', '1', '2012-09-05', 'B', '1', NULL, 'Y'),
  ('2012-2013', '101', '1', '2012-09-06', 'A', '1', NULL, 'Y'),
  ('2012-2013', '101', '1', '2012-09-07', NULL, '1', NULL, 'Y'),
  ('2012-2013', '101', '1', '2012-09-10', 'B', '1', NULL, 'Y'),
  ('2012-2013', '101', '1', '2012-11-22', NULL, '1', NULL, 'N'),
  ('2012-2013', '101', '1', '2013-01-28', 'A', '2', NULL, 'Y'),
  ('2012-2013', '101', '1', '2013-01-29', 'B', '2', NULL, 'Y'),
  ('2012-2013', '101', '1', '2013-06-14', 'A', '2', 'E', 'Y'),
  -- district-wide days, for every school
  ('2012-2013', 'ALL', '1', '2012-10-08', 'A', '1', NULL, 'Y'),
  ('2012-2013', NULL, '1', '2013-03-15', 'B', '2', NULL, 'Y'),
  -- school 102, 2012-2013
  ('2012-2013', '102', '2', '2012-08-29', 'A', '1', 'S', 'Y'),
  ('2012-2013', '102', '2', '2012-08-30', 'A', '1', NULL, 'Y'),
  ('2012-2013', '102', '2', '2013-06-07', 'A', '1', 'E', 'Y');

-- ----------------------------------------------------- courses and terms --

CREATE TABLE CourseCodes (
  School_Year TEXT,
  School_Location TEXT,
  Course_Number TEXT,
  Title TEXT
);

INSERT INTO CourseCodes (School_Year, School_Location, Course_Number, Title) VALUES
  ('2012-2013', '101', 'ENG9', 'English 9'),
  ('2012-2013', '101', 'ALG1', 'Algebra I'),
  ('2012-2013', '101', 'BIO', 'Biology'),
  ('2012-2013', '101', 'CHEM', 'Chemistry'),
  ('2012-2013', '101', 'HIST', 'World History'),
  ('2012-2013', '101', 'STUDY', 'Study Hall'),
  ('2012-2013', '102', 'MATH7', 'Mathematics 7');

-- One row per section: semester, rotation days, period range, room, teacher.
CREATE TABLE CourseMaster (
  School_Year TEXT,
  School_Location TEXT,
  Course_Number TEXT,
  Section TEXT,
  Semester TEXT,
  Day_Codes TEXT,
  Period_From TEXT,
  Period_To TEXT,
  Room_Number TEXT,
  Teacher_Code TEXT
);

INSERT INTO CourseMaster
  (School_Year, School_Location, Course_Number, Section, Semester, Day_Codes, Period_From,
   Period_To, Room_Number, Teacher_Code)
VALUES
  ('2012-2013', '101', 'ENG9', '1', 'Y', 'AB', '1', '1', '112', 'HARPERL'),
  ('2012-2013', '101', 'ALG1', '2', 'Y', 'AB', '2', '2', '204', 'OSEIK'),
  ('2012-2013', '101', 'BIO', '1', 'S1', 'A', '3', '4', '310', 'VANCEM'),
  ('2012-2013', '101', 'CHEM', '1', 'S2', 'A', '3', '4', '310', 'VANCEM'),
  ('2012-2013', '101', 'STUDY', '1', 'Y', 'B', '5', '5', 'LIB', 'STUDY'),
  ('2012-2013', '101', 'HIST', '1', 'S1', 'B', '6', '6', '118', 'DUBOISR'),
  ('2012-2013', '102', 'MATH7', '1', 'Y', 'A', '2', '2', 'B4', 'BECKT');

-- The marking periods that each semester code covers.
CREATE TABLE Z_Term_Code (
  School_Year TEXT,
  Semester TEXT,
  Marking_Periods_Covered TEXT
);

INSERT INTO Z_Term_Code (School_Year, Semester, Marking_Periods_Covered) VALUES
  ('2012-2013', 'S1', 'MP1'),
  ('2012-2013', 'S2', 'MP2'),
  ('2012-2013', 'Y', 'MP1,MP2'),
  ('2011-2012', 'Y', 'MP1,MP2,MP3');

-- What each numbered grade column of the schedule holds: its term, a short
-- name and whether it holds a comment code (1) or a mark (0).
CREATE TABLE Z_Grade_Types (
  School_Location TEXT,
  Term_No TEXT,
  Grade_Area_No TEXT,
  Grade_Short TEXT,
  Comment INTEGER
);

INSERT INTO Z_Grade_Types (School_Location, Term_No, Grade_Area_No, Grade_Short, Comment) VALUES
  ('101', '1', '1', 'Q1', 0),
  ('101', '1', '2', 'C1', 1),
  ('101', '2', '3', 'Q2', 0),
  ('101', '2', '4', 'C2', 1),
  ('102', '3', '5', 'T3', 0);

CREATE TABLE GradingComments (
  School_Location TEXT,
  Grade_Comment_Codes TEXT,
  Description TEXT
);

INSERT INTO GradingComments (School_Location, Grade_Comment_Codes, Description) VALUES
  ('101', '1', 'Works hard in class'),
  ('101', '2', 'Missing assignments'),
  ('ALL', '3', 'A pleasure to have in class'),
  ('102', '4', 'Needs to participate more');

-- ------------------------------------------------------------------ staff --

CREATE TABLE Teachers (
  School_Year TEXT,
  School_Location TEXT,
  Teacher_Code TEXT,
  Teacher_Name TEXT,
  Last_Name TEXT,
  First_Name TEXT,
  Middle_Name_Initial TEXT,
  Birthdate DATE,
  Sex_Code TEXT,
  Address_1 TEXT,
  Address_2 TEXT,
  City TEXT,
  State TEXT,
  Zip_Code TEXT,
  Home_Room TEXT,
  Home_Phone TEXT,
  Office_Phone TEXT,
  Intercom_Number TEXT,
  Start_Date DATE,
  Spouse TEXT
);

INSERT INTO Teachers
  (School_Year, School_Location, Teacher_Code, Teacher_Name, Last_Name, First_Name,
   Middle_Name_Initial, Birthdate, Sex_Code, Address_1, Address_2, City, State, Zip_Code,
   Home_Room, Home_Phone, Office_Phone, Intercom_Number, Start_Date, Spouse)
VALUES
  ('2012-2013', '101', 'HARPERL', NULL, 'Harper', 'Lucille', 'M', '1971-04-12', 'F',
   '27 Birch Court', NULL, 'Lakemont', 'OR', '97031', '112', '(541) 555-0117',
   '541-555-0100 x112', '112', '1998-08-24', 'Daniel Harper'),
  ('2012-2013', '101', 'OSEIK', 'Kwame Osei', 'Osei', 'Kwame', NULL, '1983-11-02', 'M',
   '9 Quarry Road', 'Apt 4', 'Lakemont', 'OR', '97031', '204', NULL, '5415550100', '204',
   '2009-08-25', NULL),
  ('2012-2013', '101', 'VANCEM', NULL, 'Vance', 'Miriam', NULL, '1966-02-28', 'F',
   '1400 Ridge Avenue', NULL, 'Dunmore', 'OR', '97033', '310', '5415550163', '5415550100',
   '310', '1994-09-01', NULL),
  ('2012-2013', NULL, 'MORALESP', NULL, 'Morales', 'Pilar', 'A', '1975-07-19', 'F',
   '55 Heron Way', NULL, 'Lakemont', 'OR', '97031', NULL, '5415550148', '5415550101',
   '101', '2004-08-23', 'Tomas Morales'),
  ('2012-2013', '', 'DUBOISR', NULL, 'Dubois', 'René', NULL, '1979-12-05', 'M',
   '3 Mill Street', NULL, 'Dunmore', 'OR', '97033', '118', '5415550191', NULL, NULL,
   '2011-01-10', 'Claire Dubois'),
  ('2012-2013', '101', '_TBA', 'To Be Assigned', NULL, NULL, NULL, NULL, NULL, NULL, NULL,
   NULL, NULL, NULL, NULL, '5415550100', NULL, NULL, NULL, NULL),
  ('2012-2013', '101', 'Do Not Delete', 'Do Not Delete', NULL, NULL, NULL, NULL, NULL, NULL,
   NULL, NULL, NULL, NULL, NULL, '5415550100', NULL, NULL, NULL, NULL),
  ('2012-2013', 'ALL', 'NURSEA', NULL, 'Albright', 'Joan', NULL, '1969-03-30', 'F',
   '80 Orchard Lane', NULL, 'Lakemont', 'OR', '97031', NULL, '5415550124', NULL, NULL,
   '2001-08-27', NULL),
  ('2012-2013', '102', 'BECKT', NULL, 'Beck', 'Theo', 'R', '1985-06-14', 'M',
   '610 Canal Street', NULL, 'Dunmore', 'OR', '97033', 'B4', '5415550135', NULL, NULL,
   '2010-08-23', NULL),
  ('2011-2012', '101', 'FENWICKA', NULL, 'Fenwick', 'Alma', NULL, '1950-10-10', 'F',
   '12 Elm Street', NULL, 'Lakemont', 'OR', '97031', '120', '5415550150', NULL, NULL,
   '1980-09-02', NULL);

-- --------------------------------------------------------------- students --

CREATE TABLE Demographics (
  ID_Number TEXT,
  School_Location TEXT,
  Current_Year_Active INTEGER,
  Next_Year_Active INTEGER,
  Entry_Date DATE,
  Entry_Code TEXT,
  Exit_Date DATE,
  Exit_Code TEXT,
  Student_Last_Name TEXT,
  Student_First_Name TEXT,
  Student_Middle_Name TEXT,
  Name_Suffix TEXT,
  Sex TEXT,
  Birth_Date DATE,
  Grade_Year TEXT,
  Home_Room TEXT,
  HR_Teacher TEXT,
  Counselor TEXT,
  Ethnic_Code TEXT,
  -- home address
  Physical_Street TEXT,
  Permanent_Mailing_Address_1 TEXT,
  Permanent_Mailing_Address_2 TEXT,
  Physical_City TEXT,
  State_Province TEXT,
  Physical_Zip TEXT,
  Permanent_Country TEXT,
  County_Code TEXT,
  -- mailing address
  House_Number TEXT,
  Street_Direction TEXT,
  Street_Name_Po_Box TEXT,
  City TEXT,
  Zip_Code_Postal_Code TEXT,
  Mail_To_Name TEXT,
  Mailing_Name2 TEXT,
  Mailing_Address2 TEXT,
  Mailing_CityStateZip2 TEXT,
  Home_Phone TEXT,
  Student_Email TEXT,
  Family_Email TEXT,
  -- school life
  Bus_Route_AM TEXT,
  Bus_Route TEXT,
  Bus_Route_PM TEXT,
  Prk_Permt TEXT,
  Lic_Num TEXT,
  Locker TEXT,
  Locker_Comb TEXT,
  Sport_Team TEXT,
  Personal_Health_Care_Number TEXT,
  Notes TEXT,
  Custody_Comments TEXT,
  -- special education
  Special_Ed_YN INTEGER,
  Spec_Ed_Prog_Participant TEXT,
  Spec_Ed_Prog_Type TEXT,
  Spec_Ed_Referral_YN INTEGER,
  Spec_Ed_Transportation_YN INTEGER,
  -- mother
  Mother_Relationship TEXT,
  Mother_Title TEXT,
  Mother_Last_Name TEXT,
  Mother_First_Name TEXT,
  Mother_Address_1 TEXT,
  Mother_Address_2 TEXT,
  Mother_City TEXT,
  Mother_Province TEXT,
  Mother_Country TEXT,
  Mother_Postal_Code TEXT,
  Mother_Home_Phone TEXT,
  Mother_Work_Phone TEXT,
  Mother_Custody_YN INTEGER,
  -- father
  Father_Relationship TEXT,
  Father_Title TEXT,
  Father_Last_Name TEXT,
  Father_First_Name TEXT,
  Father_Address_1 TEXT,
  Father_Address_2 TEXT,
  Father_City TEXT,
  Father_Province TEXT,
  Father_Country TEXT,
  Father_Postal_Code TEXT,
  Father_Home_Phone TEXT,
  Father_Work_Phone TEXT,
  Father_Custody_YN INTEGER,
  -- emergency contacts
  Emergency_Relationship TEXT,
  Emerg_Contact TEXT,
  Emerg_Phone TEXT,
  Emergency_Relationship_1 TEXT,
  Emerg_Contact_1 TEXT,
  Emerg_Phone_1 TEXT,
  Emergency_Relationship_2 TEXT,
  Emerg_Contact_2 TEXT,
  Emerg_Phone_2 TEXT,
  -- non-custodial parent and doctor
  Non_Cust_Parent_Name TEXT,
  Non_Cust_Parent_Mail TEXT,
  Non_Cust_Parent_Address TEXT,
  Non_Cust_Parent_CityStZip TEXT,
  Non_Cust_Parent_Phone TEXT,
  Doctor_Name TEXT,
  Doctor_Phone TEXT,
  -- medical alerts
  Medical_Alert_1__MA TEXT,
  Medical_Alert_2__MA TEXT,
  Medical_Alert_3__MA TEXT,
  Medical_Alert_Notes TEXT,
  Health_Comments TEXT
);

-- Who attends. School 101: 1001, 1002, 1003 attend; 1002XXX is a duplicate
-- record of 1002; 1004 left for another district; 1005 withdrew with the
-- code that keeps her (19); 1006 is registered for next year only; 1007 left
-- before this year. School 102: 2001, 2002.
INSERT INTO Demographics
  (ID_Number, School_Location, Current_Year_Active, Next_Year_Active, Entry_Date, Entry_Code,
   Exit_Date, Exit_Code, Student_Last_Name, Student_First_Name, Student_Middle_Name,
   Name_Suffix, Sex, Birth_Date, Grade_Year, Home_Room, HR_Teacher, Counselor, Ethnic_Code)
VALUES
  ('1001', '101', 0, 0, '2012-09-04', 'E1', NULL, NULL, 'Thompson', 'Ava', 'Grace', NULL, 'F',
   '1998-03-14', '09', '112', 'HARPERL', 'MORALESP', '5'),
  ('1002', '101', 0, 0, '2011-09-06', 'E1', NULL, NULL, 'Okafor', 'Liam', 'Chidi', 'Jr', 'M',
   '1997-01-22', '10', '204', 'OSEIK', 'MORALESP', '3'),
  ('1002XXX', '101', 0, 0, '2011-09-06', 'E1', NULL, NULL, 'Okafor', 'Liam', 'Chidi', 'Jr',
   'M', '1997-01-22', '10', '204', 'OSEIK', 'MORALESP', '3'),
  ('1003', '101', 0, 0, '2010-09-07', 'E2', NULL, NULL, 'Marquez', 'Sofia', NULL, NULL, 'F',
   '1996-07-30', '11', '310', 'VANCEM', 'MORALESP', '1'),
  ('1004', '101', 0, 1, '2009-09-08', 'E1', '2013-02-15', '02', 'Lindqvist', 'Noah', 'Erik',
   NULL, 'M', '1995-05-09', '12', '112', 'HARPERL', 'MORALESP', '5'),
  ('1005', '101', 0, 1, '2012-09-04', 'E2', '2013-03-01', '19', 'Castellano', 'Emma', 'Rose',
   NULL, 'F', '1998-11-03', '09', '204', 'OSEIK', 'MORALESP', '6'),
  ('1006', '101', 1, 0, '2013-06-17', 'E2', NULL, NULL, 'Brennan', 'Mateo', NULL, NULL, 'M',
   '1997-09-18', '10', NULL, NULL, NULL, '1'),
  ('1007', '101', 1, 1, '2008-09-02', 'E1', '2012-06-15', '02', 'Nakamura', 'Chloe', 'Ayumi',
   NULL, 'F', '1996-02-11', '11', NULL, NULL, NULL, '2'),
  ('2001', '102', 0, 0, '2012-08-29', 'E1', NULL, NULL, 'Park', 'Ethan', NULL, NULL, 'M',
   '2000-04-25', '07', 'B4', 'BECKT', NULL, '2'),
  ('2002', '102', 0, 0, '2012-08-29', 'E1', NULL, NULL, 'Adeyemi', 'Grace', 'Funmi', NULL, 'F',
   '2000-10-08', '07', 'B4', 'BECKT', NULL, '9');

-- Home and mailing addresses. 1002 has no street line, so the home city,
-- state and county stay out of his record; 1003 has a second mailing address.
UPDATE Demographics SET
  Physical_Street = '418 N Alder Lane', Physical_City = 'Lakemont', State_Province = 'OR',
  Physical_Zip = '97031', Permanent_Country = 'USA', County_Code = '014',
  House_Number = '418', Street_Direction = 'N', Street_Name_Po_Box = 'Alder Lane',
  City = 'Lakemont', Zip_Code_Postal_Code = '97031', Mail_To_Name = 'The Thompson Family',
  Home_Phone = '(541) 555-0142'
WHERE ID_Number = '1001';

UPDATE Demographics SET
  Physical_City = 'Lakemont', State_Province = 'OR', Physical_Zip = '97031',
  Permanent_Country = 'USA', County_Code = '014', House_Number = NULL,
  Street_Name_Po_Box = 'PO Box 88', City = 'Lakemont', Zip_Code_Postal_Code = '97031',
  Mail_To_Name = 'Mrs. Adaeze Okafor', Home_Phone = '5415550177'
WHERE ID_Number IN ('1002', '1002XXX');

UPDATE Demographics SET
  Physical_Street = NULL, Permanent_Mailing_Address_1 = '2210 Spruce Street',
  Permanent_Mailing_Address_2 = 'Unit B', Physical_City = 'Dunmore', State_Province = 'OR',
  Physical_Zip = NULL, Permanent_Country = 'USA', County_Code = '022', House_Number = '2210',
  Street_Name_Po_Box = 'Spruce Street', City = 'Dunmore', Zip_Code_Postal_Code = '97033',
  Mail_To_Name = 'Ms. Lucia Marquez', Mailing_Name2 = 'Mr. Diego Marquez',
  Mailing_Address2 = '77 Harbor Road', Mailing_CityStateZip2 = 'Port Ellis, WA 98210',
  Home_Phone = '5415550109'
WHERE ID_Number = '1003';

UPDATE Demographics SET
  Physical_Street = '9 Ferry Street', Physical_City = 'Lakemont', State_Province = 'OR',
  Physical_Zip = '97031', Permanent_Country = 'USA', County_Code = '014', House_Number = '9',
  Street_Name_Po_Box = 'Ferry Street', City = 'Lakemont', Zip_Code_Postal_Code = '97031',
  Home_Phone = '5415550155'
WHERE ID_Number IN ('1004', '1005', '1006', '1007');

UPDATE Demographics SET
  Physical_Street = '31 Canal Street', Physical_City = 'Dunmore', State_Province = 'OR',
  Physical_Zip = '97033', Permanent_Country = 'USA', County_Code = '022', House_Number = '31',
  Street_Name_Po_Box = 'Canal Street', City = 'Dunmore', Zip_Code_Postal_Code = '97033',
  Home_Phone = '5415550120'
WHERE ID_Number IN ('2001', '2002');

-- E-mail, buses, parking, lockers, teams, notes.
UPDATE Demographics SET
  Student_Email = 'ava.thompson@students.northfield.example',
  Family_Email = 'thompson.family@mail.example', Bus_Route_AM = '7A', Bus_Route = '7',
  Bus_Route_PM = '7P', Locker = '214', Locker_Comb = '12-34-08', Sport_Team = 'Swimming',
  Personal_Health_Care_Number = 'HC-448120',
  Notes = 'Prefers to be called Ava G.' || char(13) || char(10) || 'Sits at the front for vision.'
WHERE ID_Number = '1001';

UPDATE Demographics SET
  Student_Email = 'liam.okafor@students.northfield.example', Bus_Route = '3', Locker = '301',
  Locker_Comb = '40-02-16', Sport_Team = 'Soccer', Prk_Permt = 'P-17', Lic_Num = 'OR 4KX 218'
WHERE ID_Number IN ('1002', '1002XXX');

UPDATE Demographics SET
  Student_Email = 'sofia.marquez@students.northfield.example',
  Family_Email = 'lmarquez@mail.example', Locker = '118', Sport_Team = 'Debate',
  Personal_Health_Care_Number = 'HC-551903',
  Custody_Comments = 'Father has no custody; court order on file.'
WHERE ID_Number = '1003';

-- Special education: 1003 takes part, 1001 was referred and did not.
UPDATE Demographics SET Special_Ed_YN = 0, Spec_Ed_Referral_YN = 0, Spec_Ed_Transportation_YN = 0;
UPDATE Demographics SET
  Special_Ed_YN = 1, Spec_Ed_Prog_Participant = 'Resource room', Spec_Ed_Prog_Type = 'LD',
  Spec_Ed_Referral_YN = 1, Spec_Ed_Transportation_YN = 1
WHERE ID_Number = '1003';
UPDATE Demographics SET Spec_Ed_Referral_YN = 1 WHERE ID_Number = '1001';

-- Parents.
UPDATE Demographics SET
  Mother_Relationship = 'M', Mother_Title = 'Mrs.', Mother_Last_Name = 'Thompson',
  Mother_First_Name = 'Karen', Mother_Address_1 = '418 N Alder Lane', Mother_City = 'Lakemont',
  Mother_Province = 'OR', Mother_Country = 'USA', Mother_Postal_Code = '97031',
  Mother_Home_Phone = '(541) 555-0142', Mother_Work_Phone = '541-555-0190 x25',
  Mother_Custody_YN = 1,
  Father_Relationship = 'F', Father_Title = 'Mr.', Father_Last_Name = 'Thompson',
  Father_First_Name = 'Marcus', Father_Address_1 = '418 N Alder Lane', Father_City = 'Lakemont',
  Father_Province = 'OR', Father_Country = 'USA', Father_Postal_Code = '97031',
  Father_Home_Phone = '(541) 555-0142', Father_Work_Phone = '5415550193', Father_Custody_YN = 1
WHERE ID_Number = '1001';

UPDATE Demographics SET
  Mother_Relationship = 'M', Mother_Title = 'Mrs.', Mother_Last_Name = 'Okafor',
  Mother_First_Name = 'Adaeze', Mother_Address_1 = 'PO Box 88', Mother_City = 'Lakemont',
  Mother_Province = 'OR', Mother_Country = 'USA', Mother_Postal_Code = '97031',
  Mother_Home_Phone = '5415550177', Mother_Custody_YN = 1,
  Father_Relationship = 'S', Father_Title = 'Mr.', Father_Last_Name = 'Adebayo',
  Father_First_Name = 'Samuel', Father_Address_1 = 'PO Box 88', Father_City = 'Lakemont',
  Father_Province = 'OR', Father_Country = 'USA', Father_Postal_Code = '97031',
  Father_Work_Phone = '5415550181', Father_Custody_YN = 0
WHERE ID_Number IN ('1002', '1002XXX');

-- 1003 lives with her mother; her father is the non-custodial parent.
UPDATE Demographics SET
  Mother_Relationship = 'M', Mother_Title = 'Ms.', Mother_Last_Name = 'Marquez',
  Mother_First_Name = 'Lucia', Mother_Address_1 = '2210 Spruce Street',
  Mother_Address_2 = 'Unit B', Mother_City = 'Dunmore', Mother_Province = 'OR',
  Mother_Country = 'USA', Mother_Postal_Code = '97033', Mother_Home_Phone = '5415550109',
  Mother_Custody_YN = 1,
  Non_Cust_Parent_Name = 'Diego Marquez', Non_Cust_Parent_Mail = 'Mr. Diego Marquez',
  Non_Cust_Parent_Address = '77 Harbor Road', Non_Cust_Parent_CityStZip = 'Port Ellis, WA 98210',
  Non_Cust_Parent_Phone = '3605550133'
WHERE ID_Number = '1003';

-- 1005's mother carries a relationship code that the code list does not describe.
UPDATE Demographics SET
  Mother_Relationship = 'A', Mother_Last_Name = 'Castellano', Mother_First_Name = 'Rosa',
  Mother_Home_Phone = '5415550155', Mother_Custody_YN = 1,
  Father_Last_Name = 'Castellano', Father_First_Name = 'Luis'
WHERE ID_Number = '1005';

UPDATE Demographics SET
  Mother_Relationship = 'M', Mother_Last_Name = 'Lindqvist', Mother_First_Name = 'Ingrid',
  Father_Relationship = 'F', Father_Last_Name = 'Lindqvist', Father_First_Name = 'Per'
WHERE ID_Number = '1004';

UPDATE Demographics SET
  Mother_Relationship = 'M', Mother_Last_Name = 'Park', Mother_First_Name = 'Min-ji',
  Father_Relationship = 'F', Father_Last_Name = 'Park', Father_First_Name = 'Daniel'
WHERE ID_Number = '2001';

-- Emergency contacts and doctors.
UPDATE Demographics SET
  Emergency_Relationship = 'Aunt', Emerg_Contact = 'Beth Caldwell', Emerg_Phone = '5415550161',
  Emergency_Relationship_1 = 'Neighbor', Emerg_Contact_1 = 'Walter Pryce',
  Emerg_Phone_1 = '5415550162', Emergency_Relationship_2 = NULL,
  Emerg_Contact_2 = 'Nora Thompson', Emerg_Phone_2 = '(541) 555-0168',
  Doctor_Name = 'Dr. Helen Ortiz', Doctor_Phone = '5415550170'
WHERE ID_Number = '1001';

UPDATE Demographics SET
  Emergency_Relationship = NULL, Emerg_Contact = 'Chinwe Okafor', Emerg_Phone = '5415550178',
  Doctor_Name = 'Dr. Paul Brandt', Doctor_Phone = '5415550171'
WHERE ID_Number IN ('1002', '1002XXX');

UPDATE Demographics SET
  Emergency_Relationship = 'Grandfather', Emerg_Contact = 'Hector Marquez',
  Emerg_Phone = '5415550110', Emergency_Relationship_2 = 'Family friend',
  Emerg_Contact_2 = 'Irene Salas', Emerg_Phone_2 = '5415550111',
  Doctor_Name = 'Dr. Helen Ortiz', Doctor_Phone = '5415550170'
WHERE ID_Number = '1003';

UPDATE Demographics SET
  Emergency_Relationship = 'Uncle', Emerg_Contact = 'Anders Lindqvist',
  Emerg_Phone = '5415550156'
WHERE ID_Number = '1004';

-- Medical alerts.
UPDATE Demographics SET
  Medical_Alert_1__MA = 'Asthma', Medical_Alert_Notes = 'Inhaler kept in the nurse''s office.'
WHERE ID_Number = '1001';

UPDATE Demographics SET
  Medical_Alert_1__MA = 'Severe peanut allergy', Medical_Alert_2__MA = 'Carries an EpiPen',
  Health_Comments = 'Annual check due in May.'
WHERE ID_Number = '1003';

UPDATE Demographics SET Medical_Alert_1__MA = 'Diabetes (type 1)' WHERE ID_Number = '1004';

-- --------------------------------------------------------------- schedule --

-- One row per student and section, with the marks of the year in the
-- numbered grade columns (see Z_Grade_Types) and the absences and tardies
-- per term.
CREATE TABLE Curr_Yr_Schedules (
  School_Year TEXT,
  School_Location TEXT,
  ID_Number TEXT,
  Course_Number TEXT,
  Section TEXT,
  Semester TEXT,
  Entry_Date DATE,
  Exit_Date DATE,
  Delete_Inactive_code TEXT,
  Grade_area_1 TEXT,
  Grade_area_2 TEXT,
  Grade_area_3 TEXT,
  Grade_area_4 TEXT,
  Grade_area_5 TEXT,
  Grade_area_6 TEXT,
  Abs_Term_1 INTEGER,
  Abs_Term_2 INTEGER,
  Abs_Term_3 INTEGER,
  Tar_Term_1 INTEGER,
  Tar_Term_2 INTEGER,
  Tar_Term_3 INTEGER
);

INSERT INTO Curr_Yr_Schedules
  (School_Year, School_Location, ID_Number, Course_Number, Section, Semester, Entry_Date,
   Exit_Date, Delete_Inactive_code, Grade_area_1, Grade_area_2, Grade_area_3, Grade_area_4,
   Grade_area_5, Grade_area_6, Abs_Term_1, Abs_Term_2, Abs_Term_3, Tar_Term_1, Tar_Term_2,
   Tar_Term_3)
VALUES
  ('2012-2013', '101', '1001', 'ENG9', '1', 'Y', '2012-09-04', NULL, NULL,
   'A-', '1', 'A', '3', NULL, NULL, 1, 0, NULL, 0, 2, NULL),
  ('2012-2013', '101', '1001', 'ALG1', '2', 'Y', '2012-09-04', NULL, NULL,
   'B+', NULL, 'B', NULL, NULL, NULL, 0, 0, NULL, 0, 0, NULL),
  ('2012-2013', '101', '1001', 'BIO', '1', 'S1', '2012-09-04', '2013-01-25', NULL,
   'A', '1', NULL, NULL, NULL, NULL, 0, NULL, NULL, 1, NULL, NULL),
  ('2012-2013', '101', '1001', 'STUDY', '1', 'Y', '2012-09-04', NULL, NULL,
   NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, NULL, 0, 0, NULL),
  ('2012-2013', '101', '1002', 'ENG9', '1', 'Y', '2012-09-04', NULL, NULL,
   'C', '2', 'B-', NULL, NULL, NULL, 3, 0, NULL, 1, 0, NULL),
  ('2012-2013', '101', '1002', 'ALG1', '2', 'Y', '2012-09-04', NULL, NULL,
   'B', NULL, 'B', NULL, NULL, NULL, 0, 0, NULL, 0, 0, NULL),
  ('2012-2013', '101', '1002', 'CHEM', '1', 'S2', '2013-01-28', NULL, NULL,
   NULL, NULL, 'C+', NULL, NULL, NULL, NULL, 1, NULL, NULL, 0, NULL),
  ('2012-2013', '101', '1002XXX', 'BIO', '1', 'S1', '2012-09-04', '2013-01-25', NULL,
   'B-', NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, 0, NULL, NULL),
  ('2012-2013', '101', '1003', 'ENG9', '1', 'Y', '2012-09-04', NULL, NULL,
   'A', '3', 'A', NULL, NULL, NULL, 0, 0, NULL, 0, 0, NULL),
  ('2012-2013', '101', '1003', 'BIO', '1', 'S1', '2012-09-04', '2012-10-01', 'D',
   NULL, NULL, NULL, NULL, NULL, NULL, 2, NULL, NULL, 0, NULL, NULL),
  ('2012-2013', '101', '1004', 'ENG9', '1', 'Y', '2012-09-04', '2013-02-15', NULL,
   'B', NULL, NULL, NULL, NULL, NULL, 4, NULL, NULL, 2, NULL, NULL),
  ('2012-2013', '101', '1005', 'ALG1', '2', 'Y', '2012-09-04', '2013-03-01', NULL,
   'C-', '2', NULL, NULL, NULL, NULL, 1, 0, NULL, 0, 0, NULL),
  ('2012-2013', '102', '2001', 'MATH7', '1', 'Y', '2012-08-29', NULL, NULL,
   NULL, NULL, NULL, NULL, 'B', NULL, NULL, NULL, 1, NULL, NULL, 0);

-- ---------------------------------------------------------------- conduct --

CREATE TABLE Infraction_Codes (
  School_Location TEXT,
  Infraction_Code TEXT,
  Description TEXT,
  Points INTEGER
);

INSERT INTO Infraction_Codes (School_Location, Infraction_Code, Description, Points) VALUES
  ('101', 'DISR', 'Classroom disruption', 2),
  ('101', 'TARD', 'Repeated tardiness', 1),
  ('ALL', 'FIGHT', 'Fighting', 5),
  ('102', 'PHONE', 'Phone use in class', 1);

CREATE TABLE Penalty_Codes (
  School_Location TEXT,
  Penalty_Code TEXT,
  Description TEXT,
  Penalty_Amount REAL
);

INSERT INTO Penalty_Codes (School_Location, Penalty_Code, Description, Penalty_Amount) VALUES
  ('101', 'DET', 'After-school detention', 0),
  ('101', 'ISS', 'In-school suspension', 0),
  ('ALL', 'CONF', 'Parent conference', 0),
  ('ALL', 'REST', 'Restitution', 25.5);

-- One row per incident, with the action taken.
CREATE TABLE Discipline (
  ID INTEGER,
  School_Year TEXT,
  School_Location TEXT,
  ID_Number TEXT,
  Date_of_Infraction DATE,
  Infraction_Code TEXT,
  Points INTEGER,
  Notes TEXT,
  Comments TEXT,
  Teacher_Code TEXT,
  Counselor TEXT,
  Date_Changed DATETIME,
  Date_1 DATE,
  Date_2 DATE,
  Date_3 DATE,
  Follow_Up_Code TEXT,
  Misc_1 TEXT,
  Misc_2 TEXT,
  Misc_3 TEXT,
  Misc_4 TEXT,
  Action_Penalty TEXT,
  Actual_Lenght_Disiplinary_Assigned INTEGER,
  Action_Code__C164 TEXT,
  Action_Reason_Code__C165 TEXT,
  Office_Length_Disiplinary_Assigned INTEGER,
  Length_Difference_Reason_Code__C166 TEXT,
  School_Location_of_Disciplinary_Assignment TEXT,
  Penalty_Amount REAL,
  Disciplinary_Incident_Number TEXT,
  Disciplinary_Action_Number TEXT,
  Alternative_school TEXT,
  Independent_Hearing_Officer TEXT
);

INSERT INTO Discipline
  (ID, School_Year, School_Location, ID_Number, Date_of_Infraction, Infraction_Code, Points,
   Notes, Comments, Teacher_Code, Counselor, Date_Changed, Date_1, Date_2, Date_3,
   Follow_Up_Code, Misc_1, Misc_2, Misc_3, Misc_4, Action_Penalty,
   Actual_Lenght_Disiplinary_Assigned, Action_Code__C164, Action_Reason_Code__C165,
   Office_Length_Disiplinary_Assigned, Length_Difference_Reason_Code__C166,
   School_Location_of_Disciplinary_Assignment, Penalty_Amount, Disciplinary_Incident_Number,
   Disciplinary_Action_Number, Alternative_school, Independent_Hearing_Officer)
VALUES
  (1, '2012-2013', '101', '1002', '2012-10-03', 'DISR', 2, 'Talking during a test',
   'Parent called', 'HARPERL', 'MORALESP', '2012-10-04 10:15:00', '2012-10-05', NULL, NULL,
   'CALL', NULL, NULL, NULL, NULL, 'DET', 1, '01', NULL, 1, NULL, '101', 0, '2013-0001',
   '2013-0001-1', 'N', NULL),
  (2, '2012-2013', '101', '1004', '2012-12-11', 'FIGHT', 5, 'Fight in the cafeteria', NULL,
   'OSEIK', 'MORALESP', '2012-12-11 13:40:00', '2012-12-12', '2012-12-14', NULL, 'MEET',
   NULL, NULL, NULL, NULL, 'ISS', 2, '03', 'A1', 3, 'R2', '101', 0, '2013-0002',
   '2013-0002-1', 'N', 'Judge Ellen Marsh'),
  (3, NULL, '101', '1001', '2013-02-06', 'TARD', 1,
   'Late three times' || char(13) || char(10) || 'this week', NULL, 'VANCEM', NULL,
   '2013-02-06 08:50:00', NULL, NULL, NULL, NULL, 'Bus 7 late twice', NULL, NULL, NULL, 'CONF',
   0, NULL, NULL, NULL, NULL, NULL, NULL, '2013-0003', NULL, NULL, NULL),
  (4, '2012-2013', '102', '2001', '2012-11-14', 'PHONE', 1, 'Phone out during class', NULL,
   'BECKT', NULL, '2012-11-14 11:00:00', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'DET',
   1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (5, '2011-2012', '101', '1002', '2012-03-20', 'TARD', 1, 'Late to first period', NULL,
   'FENWICKA', NULL, '2012-03-20 09:00:00', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
   'DET', 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);

-- ------------------------------------------------------------- attendance --

-- Period attendance codes (school 101) and daily codes (school 102).
-- Count_Toward_Daily 'Y' counts as an absence, 'N' as a tardy.
CREATE TABLE Attendance_Codes_Period (
  School_Location TEXT,
  Attendance_Code TEXT,
  Description TEXT,
  Count_Toward_Daily TEXT
);

INSERT INTO Attendance_Codes_Period
  (School_Location, Attendance_Code, Description, Count_Toward_Daily)
VALUES
  ('101', 'A', 'Absent', 'Y'),
  ('101', 'T', 'Tardy', 'N'),
  ('101', 'M', 'Medical appointment', 'Y'),
  ('ALL', 'F', 'Field trip', NULL);

CREATE TABLE Attendance_Codes (
  School_Location TEXT,
  Attendance_Code TEXT,
  Description TEXT,
  Count_Toward_Daily TEXT
);

INSERT INTO Attendance_Codes (School_Location, Attendance_Code, Description, Count_Toward_Daily)
VALUES
  ('102', 'A', 'Absent', 'Y'),
  ('102', 'T', 'Tardy', 'N');

-- One row per student, day and period range.
CREATE TABLE Attendance_By_Class (
  School_Location TEXT,
  ID_Number TEXT,
  Absence_Date DATE,
  Attendance_Code TEXT,
  Period TEXT,
  Period_From TEXT,
  Period_To TEXT,
  Excused_code TEXT,
  Date_Entered DATETIME,
  Date_Changed DATETIME
);

INSERT INTO Attendance_By_Class
  (School_Location, ID_Number, Absence_Date, Attendance_Code, Period, Period_From, Period_To,
   Excused_code, Date_Entered, Date_Changed)
VALUES
  ('101', '1001', '2012-09-05', 'M', '1', '1', '1', 'E', '2012-09-05 08:20:00', NULL),
  ('101', '1002', '2012-09-06', 'T', '2', '2', '2', NULL, '2012-09-06 09:05:00',
   '2012-09-06 14:30:00'),
  ('101', '1003', '2012-10-08', 'A', '03', '03', '04', NULL, '2012-10-08 10:10:00', NULL),
  ('101', '1001', '2013-01-29', 'A', '1', '1', '6', 'E', '2013-01-29 08:30:00',
   '2013-01-30 07:45:00'),
  ('101', '1004', '2012-10-03', 'A', '1', '1', '1', NULL, '2012-10-03 08:15:00', NULL),
  ('102', '2001', '2012-09-12', 'A', '2', '2', '2', NULL, '2012-09-12 08:40:00', NULL);

-- ----------------------------------------------------------------- health --

-- Health_Standard: conditions and the standard immunization record.
-- Health_Records: the same record kept by older versions of the system.
CREATE TABLE Health_Standard (
  ID_Number TEXT,
  School_Location TEXT,
  Medical_Condition_1 TEXT,
  Medical_Condition_2 TEXT,
  Medical_Condition_3 TEXT,
  Medical_Condition_4 TEXT,
  Medical_Condition_5 TEXT,
  Notes TEXT,
  Complete TEXT,
  Exemption_M_P TEXT,
  Last_Phys_Date DATE, Last_Phys_Status TEXT,
  Last_Dental_Exam DATE, Last_Dent_Status TEXT,
  Diphtheria_Tetanus_Status TEXT, Oral_Polio_Status TEXT, Measles_Status TEXT,
  Rubella_Status TEXT, Mumps_Status TEXT, Medical_Status TEXT,
  Dpt_1 DATE, Dpt_2 DATE, Dpt_3 DATE, Dpt_4 DATE, Dpt_5 DATE, Dpt_6 DATE, Dpt_7 DATE,
  Tetanus_1 DATE, Tetanus_2 DATE, Tetanus_3 DATE,
  Dt_1 DATE, Dt_2 DATE, Dt_3 DATE, Dt_4 DATE, Dt_5 DATE,
  Oral_Polio_1 DATE, Oral_Polio_2 DATE, Oral_Polio_3 DATE, Oral_Polio_4 DATE,
  Oral_Polio_5 DATE, Oral_Polio_6 DATE, Oral_Polio_7 DATE,
  Meas_Mumps_Rubella_1 DATE, Meas_Mumps_Rubella_2 DATE, Meas_Mumps_Rubella_3 DATE,
  Mumps_Rubella_1 DATE, Mumps_Rubella_2 DATE,
  Measles_1 DATE, Measles_2 DATE, Rubella_1 DATE, Rubella_2 DATE, Mumps DATE,
  Measles_Dis_Y_N TEXT, Mumps_Dis_Y_N TEXT, Rub_Dis_Y_N TEXT,
  HIB DATE,
  TB DATE, TB_Reaction TEXT, TB_2 DATE, TB_Reaction_2 TEXT, TB_3 DATE, TB_Reaction_3 TEXT,
  Chicken_Pox TEXT,
  Lead_Status TEXT, Lead_Test_Date DATE,
  Hep_B_Date_1 DATE, Hep_B_Date_2 DATE, Hep_B_Date_3 DATE,
  Scoliosis DATE, Scoliosis_P_F TEXT, Scoliosis_2 DATE, Scoliosis2_P_F TEXT,
  Scoliosis_3 DATE, Scoliosis3_P_F TEXT
);

CREATE TABLE Health_Records (
  ID_Number TEXT,
  School_Location TEXT,
  Last_Phys_Date DATE, Last_Phys_Status TEXT,
  Last_Dental_Exam DATE, Last_Dent_Status TEXT,
  Diphtheria_Tetanus_Status TEXT, Oral_Polio_Status TEXT, Measles_Status TEXT,
  Rubella_Status TEXT, Mumps_Status TEXT, Medical_Status TEXT,
  Dpt_1 DATE, Dpt_2 DATE, Dpt_3 DATE, Dpt_4 DATE, Dpt_5 DATE, Dpt_6 DATE, Dpt_7 DATE,
  Tetanus_1 DATE, Tetanus_2 DATE, Tetanus_3 DATE,
  Dt_1 DATE, Dt_2 DATE, Dt_3 DATE, Dt_4 DATE, Dt_5 DATE,
  Oral_Polio_1 DATE, Oral_Polio_2 DATE, Oral_Polio_3 DATE, Oral_Polio_4 DATE,
  Oral_Polio_5 DATE, Oral_Polio_6 DATE, Oral_Polio_7 DATE,
  Meas_Mumps_Rubella_1 DATE, Meas_Mumps_Rubella_2 DATE, Meas_Mumps_Rubella_3 DATE,
  Mumps_Rubella_1 DATE, Mumps_Rubella_2 DATE,
  Measles_1 DATE, Measles_2 DATE, Rubella_1 DATE, Rubella_2 DATE, Mumps DATE,
  Measles_Dis_Y_N TEXT, Mumps_Dis_Y_N TEXT, Rub_Dis_Y_N TEXT,
  HIB DATE,
  TB DATE, TB_Reaction TEXT, TB_2 DATE, TB_Reaction_2 TEXT, TB_3 DATE, TB_Reaction_3 TEXT,
  Chicken_Pox TEXT,
  Lead_Status TEXT, Lead_Test_Date DATE,
  Hep_B_Date_1 DATE, Hep_B_Date_2 DATE, Hep_B_Date_3 DATE,
  Scoliosis DATE, Scoliosis_P_F TEXT, Scoliosis_2 DATE, Scoliosis2_P_F TEXT,
  Scoliosis_3 DATE, Scoliosis3_P_F TEXT
);

INSERT INTO Health_Standard
  (ID_Number, School_Location, Medical_Condition_1, Notes, Complete, Last_Phys_Date,
   Last_Phys_Status, Diphtheria_Tetanus_Status, Dpt_1, Dpt_2, Dpt_3, Dpt_4, Dpt_5,
   Tetanus_1, Oral_Polio_Status, Oral_Polio_1, Oral_Polio_2, Oral_Polio_3, Oral_Polio_4,
   Meas_Mumps_Rubella_1, Meas_Mumps_Rubella_2, Measles_Dis_Y_N, HIB, TB, TB_Reaction,
   Chicken_Pox, Hep_B_Date_1, Hep_B_Date_2, Hep_B_Date_3)
VALUES
  ('1001', '101', 'Asthma', 'Uses an inhaler before sports.', 'Y', '2012-08-20', 'Normal',
   'Complete', '1998-05-15', '1998-07-14', '1998-09-16', '1999-06-15', '2002-08-20',
   '2010-08-18', 'Complete', '1998-05-15', '1998-07-14', '1999-06-15', '2002-08-20',
   '1999-03-15', '2002-08-20', 'N', '1998-05-15', '2012-08-20', 'Negative', 'Vaccinated',
   '1998-03-15', '1998-04-14', '1998-09-16');

INSERT INTO Health_Standard
  (ID_Number, School_Location, Medical_Condition_1, Medical_Condition_2, Exemption_M_P,
   Diphtheria_Tetanus_Status, Dt_3, Meas_Mumps_Rubella_1, Measles_Dis_Y_N, Medical_Status,
   Last_Dental_Exam, Scoliosis, Scoliosis_P_F, TB_2, TB_Reaction_2)
VALUES
  ('1003', '101', 'Peanut allergy', 'Eczema', 'M', NULL, '2001-06-01', '1997-08-01', 'y',
   'Cleared for sports', NULL, '2012-10-01', 'P', '2012-09-12', NULL);

INSERT INTO Health_Standard (ID_Number, School_Location, Medical_Condition_1, Last_Phys_Date)
VALUES
  ('1004', '101', 'Diabetes (type 1)', '2012-08-30'),
  ('2001', '102', 'Hay fever', '2012-08-15');

INSERT INTO Health_Records
  (ID_Number, School_Location, Last_Dental_Exam, Last_Dent_Status, Lead_Test_Date,
   Lead_Status, Mumps_Status, Mumps, Rub_Dis_Y_N, Scoliosis_2, Scoliosis2_P_F)
VALUES
  ('1002', '101', '2012-07-11', 'Cavity filled', '1999-05-05', 'Normal', 'Complete',
   '1998-02-01', 'N', '2012-09-20', 'F'),
  ('1005', '101', NULL, 'Due', NULL, NULL, NULL, NULL, 'Y', NULL, NULL);

COMMIT;
